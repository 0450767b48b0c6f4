// Two servers over one data folder and PostgreSQL database, as several processes of one service: for the tests
// of what they share. Skipped when the tests run on SQLite.
#pragma once

#include "support/backend_process.h"

#include <memory>

class TwoPostgresBackends : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
    a = std::make_unique<TBackendProcess>();
    ASSERT_TRUE(a->isRunning()) << a->error().toStdString();
    b = std::make_unique<TBackendProcess>(TBackendOptions{.sameStorageAs = a.get()});
    ASSERT_TRUE(b->isRunning()) << b->error().toStdString();
  }
  std::unique_ptr<TBackendProcess> a;
  std::unique_ptr<TBackendProcess> b;  // ends before a, whose database it borrows
};
