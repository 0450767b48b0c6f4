// The Windows calls of the program: console attachment, COM, the dark title bar and the UTF-16 arguments.
// Qt already makes the program per-monitor DPI aware and sizes the window in logical pixels.
#ifdef _WIN32
#include "platform.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "core/host/window_geometry.h"

// clang-format off
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>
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

// The registry's light/dark app value; false when it is missing or not a DWORD (the title bar stays as is).
bool readAppsUseLightTheme(DWORD& value) {
  DWORD size = sizeof(value);
  return ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

void applySystemTheme(HWND window) {
  DWORD light = 1;
  if (!readAppsUseLightTheme(light)) return;
  const BOOL dark = light == 0;
  constexpr DWORD kUseImmersiveDarkMode = 20;
  ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

// Applies the theme again when the system's colorization changes.
class TThemeFilter : public QAbstractNativeEventFilter {
 public:
  explicit TThemeFilter(HWND window) : window_(window) {}
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->hwnd == window_ && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) applySystemTheme(window_);
    return false;
  }

 private:
  HWND window_;
};

}  // namespace

void attachConsole() {
  if (::AttachConsole(ATTACH_PARENT_PROCESS))
    reopenStandardStreams();
  else if (::IsDebuggerPresent())
    openDebugConsole();
}

void startCom() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void endCom() { ::CoUninitialize(); }

void followSystemTheme(QWidget* window) {
  const HWND handle = reinterpret_cast<HWND>(window->winId());
  applySystemTheme(handle);
  static TThemeFilter* filter = nullptr;
  if (!filter) QCoreApplication::instance()->installNativeEventFilter(filter = new TThemeFilter(handle));
}

std::vector<std::string> commandLineArgumentsUtf8(int, char**) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!arguments) return {};
  std::vector<std::u16string> wide;
  for (int i = 0; i < count; ++i) wide.emplace_back(reinterpret_cast<const char16_t*>(arguments[i]));
  ::LocalFree(arguments);
  return entryArgumentsUtf8(wide);
}
#endif
