/*
 * Keeps every watch begun with start() in one process-wide list until its stop(), and finds it
 * there by name.
 */
#include "core/utils/stop_watch.h"

#include "core/utils/logger.h"

#include <vector>

namespace {
// Insertion-ordered set of the running stopwatches.
std::vector<std::shared_ptr<TStopWatch>>& running() {
  static std::vector<std::shared_ptr<TStopWatch>> all;
  return all;
}
}  // namespace

TStopWatch::TStopWatch(QString name) : m_name(std::move(name)) { m_timer.start(); }

std::shared_ptr<TStopWatch> TStopWatch::start(const QString& name) {
  for (const auto& watch : running()) {
    if (watch->name() == name) {
      watch->printTime();
      return watch;
    }
  }
  auto watch = std::make_shared<TStopWatch>(name);
  logger().domain().d(name + QStringLiteral(": START"));
  running().push_back(watch);
  return watch;
}

bool TStopWatch::isRunning(const QString& name) {
  for (const auto& watch : running())
    if (watch->name() == name) return true;
  return false;
}

void TStopWatch::printTime() const {
  logger().domain().d(QStringLiteral("%1: %2ms").arg(m_name).arg(m_timer.elapsed()));
}

// Leaves the list without writing the time, so printTime() must come first when the time is
// wanted. Dropping the list's reference destroys the watch if no caller holds another, so no
// member may be used after the erase.
void TStopWatch::stop() {
  m_timer.invalidate();
  auto& all = running();
  std::erase_if(all, [this](const auto& watch) { return watch.get() == this; });
}
