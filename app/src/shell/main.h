// Entry points of the application module, called by the host program.
#pragma once

#include <QFuture>
#include <QtGlobal>
#include <exception>
#include <functional>

class QElapsedTimer;
class QWidget;

// The module's one entry point for the host program, which loads the module by name (QLibrary) and links to
// nothing of it. Called without a window, it hands a link in the program's arguments to a running Meridova and
// answers whether that program took it (the host then ends, showing nothing). Called with the host's window,
// shown and drawn, it starts the application in it (runMeridovaApp): when MERIDOVA_REPORT_FIRST_FRAME is set it
// prints "input-ms" (time since `sinceStart`) once the window, its first screen drawn, answers a key press, and
// "started-ms" once start-up has finished, and then ends the event loop; a failed start is told on
// stderr and in a message box (unless offscreen) and ends the event loop with exit code 1.
extern "C" Q_DECL_EXPORT bool meridovaStart(QWidget* window, const QElapsedTimer* sinceStart);
inline constexpr char kMeridovaStartSymbol[] = "meridovaStart";
using TMeridovaStart = bool (*)(QWidget* window, const QElapsedTimer* sinceStart);

// A failure that escaped an event handler, caught by the host's application object: it becomes a fatal crash
// report (with the bug-report page) and the program goes on.
extern "C" Q_DECL_EXPORT void meridovaUncaughtFailure(const std::exception_ptr* error);
inline constexpr char kMeridovaUncaughtFailureSymbol[] = "meridovaUncaughtFailure";
using TMeridovaUncaughtFailure = void (*)(const std::exception_ptr* error);

// Whether the application runs inside Firebase Test Lab: asked once, then answered from the cache.
QFuture<bool> isFirebaseTestLab();

// The one-time start-up: builds every long-lived service in its fixed order and creates the container
// (startServices), then opens the local database (openLocalDatabase).
QFuture<void> initialize();
// Every long-lived service and the container; the local database is built, not opened: what is asked of it
// waits for openLocalDatabase().
QFuture<void> startServices();
// Opens the local database (a failure fails the future with its reason) and checks the account's encrypted
// data; the start-up is finished then.
QFuture<void> openLocalDatabase();

// Registers the licences of the two UI fonts with the licence registry.
void registerLicenses();

// The whole start: `window` is shown at once (one the host has already shown has had its first frame), then
// the services start, then the application root goes into it (`firstScreenDrawn` runs after the root's first
// frame), and after that frame the local database opens (then the chart canvas images are decoded) and the
// current configuration and theme are read; the future finishes after all of them. A failure of any of
// these is logged and reported, the window is hidden again with no root in it, and the returned future fails
// with that failure.
QFuture<void> runMeridovaApp(QWidget* window, std::function<void()> firstScreenDrawn = {});

// The platform's quit key (Ctrl+Q) closes the window, as its close button does, wherever the focus is: in a
// dialog over the window or in a modal window of Qt's (which it closes first, as cancelled); runMeridovaApp
// installs it.
void installQuitShortcut(QWidget* window);

// The application root, shown by the host inside its main window once initialize() has finished.
QWidget* buildRootWidget(QWidget* parent = nullptr);
