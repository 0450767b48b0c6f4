// UI timing: after the next drawn frame, or after a delay on a later turn of the event loop.
#pragma once

#include <functional>

// Runs the callback once after the next frame has been drawn; it does not ask for a frame.
void postFrame(std::function<void()> callback);
// Runs the callback once after the given milliseconds, never before the current turn has finished.
void delayed(int milliseconds, std::function<void()> callback);
