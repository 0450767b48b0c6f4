// How the program ends when the system asks it to.
#pragma once

class QWidget;

// SIGTERM (a desktop session ending its programs) and SIGINT (Ctrl+C in its terminal) close the main window as
// its close button does, so that what a close keeps is kept, and then end the program. A second such signal
// ends it at once. The signal only wakes the event loop, which does the rest. Nothing on Windows, which sends
// the window a close message instead.
void closeOnTerminationSignals(QWidget* window);
