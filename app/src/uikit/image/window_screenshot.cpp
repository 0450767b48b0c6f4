/*
 * Renders the widget's top-level window into a pixmap and encodes that through a buffer writing
 * into the returned bytes.
 */
#include "uikit/image/window_screenshot.h"

#include <QBuffer>
#include <QPixmap>
#include <QWidget>

QByteArray windowScreenshotPng(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!window->grab().save(&buffer, "PNG")) return {};
  return png;
}
