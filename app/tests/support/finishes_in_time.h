// Work that once never ended, run so that a hang fails its test instead of blocking the run.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/test_support.h"

// Runs the work on a thread of its own and waits for it until the suite's deadline; a failure inside it is the
// test's. The work names the case it is at through its argument. A thread that hangs cannot be stopped: the
// program ends there, naming that case.
inline void finishesInTime(const std::function<void(const std::function<void(std::string)>&)>& work) {
  struct TProgress {
    std::mutex mutex;
    std::string current;
  };
  auto progress = std::make_shared<TProgress>();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([work, progress, done] {
    try {
      work([progress](std::string what) {
        const std::lock_guard lock(progress->mutex);
        progress->current = std::move(what);
      });
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  }).detach();
  if (finished.wait_for(std::chrono::milliseconds(testDeadlineMs())) == std::future_status::timeout) {
    const std::lock_guard lock(progress->mutex);
    ADD_FAILURE() << "still working after " << testDeadlineMs() << " ms at " << progress->current;
    std::fflush(nullptr);
    std::_Exit(1);
  }
  finished.get();
}
