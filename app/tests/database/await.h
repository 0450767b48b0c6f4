// Awaiting futures in the database tests.
#pragma once

#include "support/test_support.h"

#include <gtest/gtest.h>

// The future's value once it finished; a failure fails the test by its exception.
template <class T>
T await(QFuture<T> future) {
  waitFor(future);
  EXPECT_TRUE(future.isFinished());
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// The failure's text, or "" when the future succeeded.
template <class T>
QString failureOf(QFuture<T> future) {
  waitFor(future);
  try {
    future.waitForFinished();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}
