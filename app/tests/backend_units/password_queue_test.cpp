// The queue of password work: its clients take turns, each client's work in the order it came, and when every
// place is taken the largest holder's newest waiting work makes room for a client holding fewer.
#include <gtest/gtest.h>

#include <QStringList>

#include "password_queue.h"

namespace {

// A queue whose work is named "<client><n>" ("a1": client a's first), recording what started and what was refused.
struct TPasswordQueueLog {
  TPasswordQueueLog(int places, int atOnce) : queue(places, 4, atOnce) {}
  bool add(const QString& name) {
    return queue.add(name.left(1), {[this, name] { started << name; }, [this, name] { refused << name; }});
  }
  void addAll(const QStringList& names) {
    for (const QString& name : names) EXPECT_TRUE(add(name)) << name.toStdString();
  }
  void finish(const QString& name) { queue.finished(name.left(1)); }

  TPasswordQueue queue;
  QStringList started;
  QStringList refused;
};

// One at a time: a client that has had its turn waits for every other client waiting, and one that comes new or
// back after a pause starts ahead of those that have had a turn, behind others that came so, with no credit for its
// pause: after its turn it waits for theirs.
TEST(PasswordQueue, ClientsTakeTurnsEachInItsOwnOrder) {
  TPasswordQueueLog log(64, 1);
  log.addAll({"a1", "a2", "a3", "b1", "b2", "c1"});
  EXPECT_EQ(log.started, QStringList({"a1"}));
  log.finish("a1");
  log.finish("b1");
  EXPECT_EQ(log.started, QStringList({"a1", "b1", "c1"}));
  // c has had its turn and has nothing waiting; d comes while a and b wait for their second.
  log.addAll({"d1", "d2"});
  log.finish("c1");
  log.finish("d1");
  EXPECT_EQ(log.started, QStringList({"a1", "b1", "c1", "d1", "a2"}));
  // c comes back after its pause: its first ahead of b's and d's second, its second behind them, ahead of a's third.
  log.addAll({"c2", "c3"});
  for (const QString& name : {"a2", "c2", "b2", "d2", "c3"}) log.finish(name);
  EXPECT_EQ(log.started, QStringList({"a1", "b1", "c1", "d1", "a2", "c2", "b2", "d2", "c3", "a3"}));
  EXPECT_TRUE(log.refused.isEmpty());
}

// Work added to a full queue, each client holding at most 4 places.
struct TPasswordQueueFullCase {
  const char* what;
  int places;
  int atOnce;
  QStringList before;
  QString added;
  bool queued;
  QStringList refused;  // work that gave up its place
};

TEST(PasswordQueue, AFullQueueMakesRoomOnlyForAClientHoldingFewer) {
  const TPasswordQueueFullCase cases[] = {
      {"a newcomer takes the newest waiting place of the largest holder", 6, 1, {"a1", "a2", "a3", "a4", "b1", "b2"}, "c1", true, {"a4"}},
      {"so does a client's next work while it would still hold fewer", 6, 1, {"a1", "a2", "a3", "a4", "b1", "b2"}, "b3", true, {"a4"}},
      {"one that would hold as many is refused", 6, 1, {"a1", "a2", "a3", "b1", "b2", "b3"}, "b4", false, {}},
      {"of equal holders, the one whose newest came last gives way", 6, 1, {"a1", "a2", "a3", "b1", "b2", "b3"}, "c1", true, {"b3"}},
      {"running work is never taken back", 3, 2, {"a1", "a2", "b1"}, "c1", false, {}},
      {"a client holds at most its share, whatever room is left", 64, 1, {"a1", "a2", "a3", "a4"}, "a5", false, {}},
  };
  for (const TPasswordQueueFullCase& c : cases) {
    TPasswordQueueLog log(c.places, c.atOnce);
    log.addAll(c.before);
    EXPECT_EQ(log.add(c.added), c.queued) << c.what;
    EXPECT_EQ(log.refused, c.refused) << c.what;
    EXPECT_EQ(log.queue.places(c.added.left(1)), c.before.filter(c.added.left(1)).size() + (c.queued ? 1 : 0)) << c.what;
  }
}

// Work that made room starts in its turn; the client that gave way keeps the rest of its work, in its order.
TEST(PasswordQueue, WorkThatGaveWayLeavesTheRestInOrder) {
  TPasswordQueueLog log(4, 1);
  log.addAll({"a1", "a2", "a3", "a4"});
  EXPECT_TRUE(log.add("b1"));
  EXPECT_EQ(log.refused, QStringList({"a4"}));
  for (const QString& name : {"a1", "b1", "a2", "a3"}) log.finish(name);
  EXPECT_EQ(log.started, QStringList({"a1", "b1", "a2", "a3"}));
  EXPECT_EQ(log.queue.places("a"), 0);
  EXPECT_EQ(log.queue.places("b"), 0);
}

}  // namespace
