#ifndef _WIN32
#include "platform.h"

#include "core/host/window_geometry.h"

void attachConsole() {}
void startCom() {}
void endCom() {}
void followSystemTheme(QWidget*) {}
std::vector<std::string> commandLineArgumentsUtf8(int argc, char** argv) { return entryArgumentsUtf8(argc, argv); }
#endif
