// Entry points of the application module, called by the host program.
#pragma once

#include <QFuture>

class QWidget;

// The one-time start-up: builds every long-lived service in its fixed order and creates the container.
QFuture<void> initialize();

// Registers the licences of the two UI fonts with the licence registry.
void registerLicenses();

// The application root, shown by the host inside its main window once initialize() has finished.
QWidget* buildRootWidget(QWidget* parent = nullptr);
