// A named stopwatch: the first call with a name starts it, a second call with the same name writes its time.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class TStopWatch {
 public:
  // Returns the running stopwatch of that name (writing its time) or starts a new one.
  static std::shared_ptr<TStopWatch> start(const QString& name);
  static bool isRunning(const QString& name);

  void printTime() const;
  void stop();
  qint64 elapsedMs() const { return m_timer.elapsed(); }
  const QString& name() const { return m_name; }

  explicit TStopWatch(QString name);

 private:
  QString m_name;
  QElapsedTimer m_timer;
};
