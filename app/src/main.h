// Entry points of the application module, called by the host program.
#pragma once

#include <QFuture>

class QWidget;

// Whether the application runs inside Firebase Test Lab: asked once, then answered from the cache.
QFuture<bool> isFirebaseTestLab();

// The one-time start-up: builds every long-lived service in its fixed order and creates the container.
QFuture<void> initialize();

// Registers the licences of the two UI fonts with the licence registry.
void registerLicenses();

// The whole start: `window` is shown at once, then start-up runs, then the application root goes into it,
// and after the root's first frame the chart canvas images are decoded; the future finishes after that. A
// failure of any of these is logged and reported, the window is hidden again with no root in it, and the
// returned future fails with that failure.
QFuture<void> runMeridovaApp(QWidget* window);

// The platform's quit key (Ctrl+Q) closes the window, as its close button does; runMeridovaApp installs it.
void installQuitShortcut(QWidget* window);

// The application root, shown by the host inside its main window once initialize() has finished.
QWidget* buildRootWidget(QWidget* parent = nullptr);
