// The password work waiting for the hashing threads: a bounded queue shared among its clients in turns. A free
// thread goes to the client with work waiting whose turn comes first: one that has had a turn goes behind those that
// have not, and one that comes new, or back after a pause, goes just ahead of those that have had one (never with
// credit for its pause: after its turn it waits for theirs), behind others that came so. A sign-in thus waits for
// at most one work of each other client, never behind another client's queue. A client's own work goes in the order
// it came. When every place is taken, new work takes the place of the newest waiting work of the client holding the
// most places, as long as that client holds more than the newcomer would; otherwise it is refused. Running work is
// never taken back.
#pragma once

#include <QHash>
#include <QString>
#include <deque>
#include <functional>

class TPasswordQueue {
 public:
  struct TWork {
    std::function<void()> start;   // its turn: it runs, and finished() is called once it has ended
    std::function<void()> refuse;  // its place went to another client's work: it is answered as refused
  };
  // places: work waiting or running in all; perClient: of them for one client; atOnce: work running at once.
  TPasswordQueue(int places, int perClient, int atOnce);
  // Queues the client's work, and starts it when a thread is free; false when there is no place for it (then it
  // is dropped unrun). A newcomer's place taken from another client is refused before this returns.
  bool add(const QString& client, TWork work);
  // The client's running work has ended: the next in turn starts.
  void finished(const QString& client);
  // The client's work waiting or running.
  int places(const QString& client) const;

 private:
  struct TWaiting {
    TWork work;
    qint64 arrival = 0;
  };
  struct TClient {
    std::deque<TWaiting> waiting;
    int running = 0;
    qint64 turn = 0;    // the round of its next turn
    qint64 queued = 0;  // when it got that round: ties go to the earlier
    int places() const { return int(waiting.size()) + running; }
  };
  // The client whose newest waiting work makes room for one more of the newcomer's; none when nobody holds more.
  QHash<QString, TClient>::iterator roomFor(const QString& newcomer);
  void dispatch();

  int m_places;
  int m_perClient;
  int m_atOnce;
  int m_held = 0;  // places taken
  int m_running = 0;
  qint64 m_round = 0;  // the round of the clients that have had a turn: the latest started but for newcomers
  qint64 m_sequence = 0;
  QHash<QString, TClient> m_clients;
};
