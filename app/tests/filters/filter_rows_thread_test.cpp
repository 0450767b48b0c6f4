// The filter rows' reads and deletions call the data source from its own thread only, though the local
// database answers on its thread: a step chained there used to start the next statement from the database
// thread.
#include <gtest/gtest.h>

#include <QPromise>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

#include "features/filters/data/filter_rows.h"
#include "support/mock_backend.h"
#include "support/test_support.h"

namespace {

using ::testing::_;
using ::testing::Return;

// Answers every statement on another thread, once the caller has chained on it (as the database thread does).
class TOtherThreadRows : public ::testing::NiceMock<MockRows> {
 public:
  TOtherThreadRows() {
    ON_CALL(*this, getUserId()).WillByDefault(Return(QStringLiteral("u1")));
    ON_CALL(*this, execute(_, _)).WillByDefault([this](const QString&, const QVariantList&) {
      noteCaller();
      return held<QList<TRow>>();
    });
    ON_CALL(*this, writeBatch(_)).WillByDefault([this](const QList<TRowWrite>&) {
      noteCaller();
      return held<void>();
    });
    ON_CALL(*this, deleteRow(_, _)).WillByDefault([this](const QString&, const QString&) {
      noteCaller();
      return held<void>();
    });
  }

  // Finishes what is held, on a thread of its own.
  void answer() {
    QList<std::function<void()>> now;
    {
      const std::lock_guard lock(m_lock);
      now = std::exchange(m_held, {});
    }
    std::thread([now] {
      for (const auto& finish : now) finish();
    }).join();
  }

  std::atomic<int> callsFromOtherThreads = 0;

 private:
  void noteCaller() {
    if (QThread::currentThread() != m_owner) ++callsFromOtherThreads;
  }
  template <class T>
  QFuture<T> held() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    const std::lock_guard lock(m_lock);
    m_held << [promise] {
      if constexpr (!std::is_void_v<T>) promise->addResult(T{});
      promise->finish();
    };
    return promise->future();
  }

  QThread* m_owner = QThread::currentThread();
  std::mutex m_lock;
  QList<std::function<void()>> m_held;
};

TEST(FilterRows, ReadsAndDeletionsCallTheDataSourceFromItsOwnThreadOnly) {
  auto db = std::make_shared<TOtherThreadRows>();
  const TFilterTables tables{QStringLiteral("event_filters"), QStringLiteral("event_filter_groups")};
  QFuture<TFilterRows> rows = readOwnFilterRows(db, tables);
  QFuture<void> deleted = deleteOwnFilterRow(db, tables.filters, QStringLiteral("f1"));
  ASSERT_TRUE(waitUntil([&] {
    db->answer();
    return rows.isFinished() && deleted.isFinished();
  }, "the reads and the deletion"));
  EXPECT_EQ(db->callsFromOtherThreads, 0);
}

}  // namespace
