// A picture of a widget's window as PNG bytes, for feedback and bug reports.
#pragma once

#include <QByteArray>

class QWidget;

// Empty without a window or when the picture cannot be encoded.
QByteArray windowScreenshotPng(QWidget* context);
