// The program's own Windows calls, in plain Win32 without Qt (so that any Windows compiler builds them alone):
// the console, COM, the title bar's light or dark theme, the command line and the monitors' DPI. Window and
// message handles are passed as plain pointers so that this header needs no <windows.h>.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

namespace win32 {

// Attaches to the parent's console; without one, under a debugger, opens a console of its own.
void attachConsole();
// The main thread's apartment-threaded COM, for the system's dialogs.
void startCom();
void endCom();
// The title bar follows the user's light or dark app setting; a setting that cannot be read changes nothing.
void applySystemTheme(void* window);
// Whether `message` (an MSG) tells `window` that the system's colorization changed.
bool isColorizationChange(const void* message, void* window);
// The command line split with the system's rules, the program's name first; empty when it cannot be split.
std::vector<std::u16string> commandLineUtf16();
// The DPI of the monitor nearest to the point (in the system's coordinates); 96 when it cannot be told.
int monitorDpiAt(int x, int y);
// Places the whole window (its frame included) in physical pixels; its z-order and activation stay.
void placeWindow(void* window, int x, int y, int width, int height);

}  // namespace win32
#endif
