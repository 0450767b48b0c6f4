// Plain Win32, no Qt: host/platform_win32_qt.cpp hands these to the Qt program.
#ifdef _WIN32
#include "platform_win32.h"

#include <cstdio>
#include <iostream>

// clang-format off
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <io.h>
// clang-format on

namespace {

// Standard output and error go to a console device; a stream that cannot be reopened gets standard
// output's descriptor.
void reopenStandardStreams() {
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

void openDebugConsole() {
  if (!::AllocConsole()) return;
  reopenStandardStreams();
}

// The registry's light/dark app value; false when it is missing or not a DWORD.
bool readAppsUseLightTheme(DWORD& value) {
  DWORD size = sizeof(value);
  return ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

}  // namespace

namespace win32 {

void attachConsole() {
  if (::AttachConsole(ATTACH_PARENT_PROCESS))
    reopenStandardStreams();
  else if (::IsDebuggerPresent())
    openDebugConsole();
}

void startCom() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void endCom() { ::CoUninitialize(); }

void applySystemTheme(void* window) {
  DWORD light = 1;
  if (!readAppsUseLightTheme(light)) return;
  const BOOL dark = light == 0;
  constexpr DWORD kUseImmersiveDarkMode = 20;
  ::DwmSetWindowAttribute(static_cast<HWND>(window), kUseImmersiveDarkMode, &dark, sizeof(dark));
}

bool isColorizationChange(const void* message, void* window) {
  const MSG* msg = static_cast<const MSG*>(message);
  return msg->hwnd == static_cast<HWND>(window) && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

std::vector<std::u16string> commandLineUtf16() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!arguments) return {};
  std::vector<std::u16string> wide;
  for (int i = 0; i < count; ++i) wide.emplace_back(reinterpret_cast<const char16_t*>(arguments[i]));
  ::LocalFree(arguments);
  return wide;
}

int monitorDpiAt(int x, int y) {
  const HMONITOR monitor = ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
  UINT dpiX = 96, dpiY = 96;
  if (!monitor || ::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) return 96;
  return int(dpiX);
}

void placeWindow(void* window, int x, int y, int width, int height) {
  ::SetWindowPos(static_cast<HWND>(window), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win32
#endif
