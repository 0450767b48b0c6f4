/*
 * Gives tests bounded waits on the event loop, a record of the log and a data folder of their own.
 * The waits take their limit from testDeadlineMs(), which TTestDeadlineOverride can replace for a
 * while. The classes work by scope: the constructor changes a global setting or adds a listener,
 * and the destructor undoes it.
 */
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

namespace {
int g_deadlineOverrideMs = 0;
}  // namespace

int testDeadlineMs() {
  // Read from the environment once, at the first call: a scale of 2.5 gives 150000 ms, and a
  // missing, unreadable, zero or negative one 60000.
  static const int deadline = [] {
    bool ok = false;
    const double scale = qEnvironmentVariable("MERIDOVA_TEST_TIME_SCALE").toDouble(&ok);
    return int(60000 * (ok && scale > 0 ? scale : 1.0));
  }();
  return g_deadlineOverrideMs > 0 ? g_deadlineOverrideMs : deadline;
}

TTestDeadlineOverride::TTestDeadlineOverride(int deadlineMs) : m_previous(g_deadlineOverrideMs) {
  g_deadlineOverrideMs = deadlineMs;
}

// Puts back the value found at construction, so overrides may nest as long as the inner one ends
// first.
TTestDeadlineOverride::~TTestDeadlineOverride() { g_deadlineOverrideMs = m_previous; }

namespace {
std::string waitPlace(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line());
}
}  // namespace

TTestTimeout::TTestTimeout(int timeoutMs, const std::source_location& where)
    : std::runtime_error("The future waited for at " + waitPlace(where) + " did not finish within " +
                         std::to_string(timeoutMs) + " ms") {}

bool waitUntil(const std::function<bool()>& condition, const char* what, std::source_location where) {
  const int deadline = testDeadlineMs();
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before any event runs, so one that already holds returns at once.
  while (!condition()) {
    if (timer.elapsed() > deadline) {
      ADD_FAILURE_AT(where.file_name(), int(where.line()))
          << "Waited " << deadline << " ms in vain for " << (what ? what : "the condition");
      return false;
    }
    // Returns early when no events are pending; the short sleep after it keeps the loop from
    // taking a whole core from worker threads.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

void drainEvents() {
  for (int round = 0; round < 5; ++round) {
    // processEvents() alone does not carry out deleteLater() here, so those deletions are sent by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

TLogCapture::TLogCapture() {
  m_id = TLogger::addListener([this](const TLogEntry& e) {
    const std::lock_guard lock(m_mutex);
    m_entries.push_back(e);
  });
}

TLogCapture::~TLogCapture() { TLogger::removeListener(m_id); }

QStringList TLogCapture::lines() const {
  static const char* levels[] = {"DEBUG", "INFO", "WARN", "ERROR"};
  QStringList out;
  const std::lock_guard lock(m_mutex);
  for (const auto& e : m_entries)
    out << e.channel + QLatin1Char('|') + QLatin1String(levels[int(e.level)]) + QLatin1Char('|') + e.message;
  return out;
}

bool TLogCapture::contains(const QString& part) const {
  const std::lock_guard lock(m_mutex);
  for (const auto& e : m_entries)
    if (e.message.contains(part)) return true;
  return false;
}

TTempDataDir::TTempDataDir() {
  m_previous = qEnvironmentVariable("MERIDOVA_DATA_DIR");
  // A new UUID each time keeps test programs that run side by side out of each other's folder.
  m_path = QDir::tempPath() + QStringLiteral("/meridova-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(m_path);
  qputenv("MERIDOVA_DATA_DIR", m_path.toUtf8());
}

TTempDataDir::~TTempDataDir() {
  QDir(m_path).removeRecursively();
  qputenv("MERIDOVA_DATA_DIR", m_previous.toUtf8());
}
