// What the program does only on Windows, where the system leaves it to the program; on other systems these
// do nothing, or what Qt does anyway (Qt and the window manager cover them). The Windows side is
// platform_win32_qt.cpp over the plain Win32 of platform_win32.cpp.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

// Attaches to the parent's console; without one, under a debugger, opens a console of its own.
void attachConsole();
// The main thread's apartment-threaded COM, for the system's dialogs; ended by endCom().
void startCom();
void endCom();
// The title bar follows the user's light or dark app setting; again on every colorization change.
void followSystemTheme(QWidget* window);
// The program's arguments after its name as UTF-8, split with the system's own rules.
std::vector<std::string> commandLineArgumentsUtf8(int argc, char** argv);
// Places the main window at a place and size in logical (96 DPI) pixels. On Windows the whole window, frame
// included, in the physical pixels of the monitor nearest to its origin (scaledForDpi); elsewhere Qt places
// the content in logical pixels.
void placeWindow(QWidget* window, const QRect& logical);
// The size to keep for the next run, as placeWindow takes it: the frame's on Windows, the content's elsewhere.
QSize placedSize(const QWidget* window);
