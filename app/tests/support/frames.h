// Waiting for drawn frames, for what the screens do "after the next frame".
#pragma once

#include <QWidget>

#include "support/test_support.h"
#include "uikit/frame.h"

// Asks the widget's window for a frame and waits until it has been drawn and what waited for it has run.
inline void waitForAFrame(QWidget& widget) {
  bool drawn = false;
  postFrame([&] { drawn = true; });
  widget.window()->update();
  ASSERT_TRUE(waitUntil([&] { return drawn; }, "the next frame"));
  drainEvents();
}
