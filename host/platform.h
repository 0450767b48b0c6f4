// What the program does only on Windows, where the system leaves it to the program; on other systems these
// do nothing (Qt and the window manager cover them).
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
