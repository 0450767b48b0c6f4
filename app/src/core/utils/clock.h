// One-shot timers as state holders use them, so that tests can move time by hand.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class TClock {
 public:
  virtual ~TClock() = default;

  // Calls `fire` once after `ms` milliseconds on the event loop of `context`, unless the returned handle
  // or the context is destroyed first.
  virtual std::unique_ptr<QObject> singleShot(int ms, QObject* context, std::function<void()> fire) = 0;

  // The event loop's own timers.
  static std::shared_ptr<TClock> system();
};
