/*
 * Hands each log entry to the listeners and then, if the filter lets it pass, prints it to stderr
 * through its channel's printer. Channels and the stopwatch belong to a logger object, while
 * listeners are kept for the whole process and outlast a change of the global logger. logger()
 * throws until setGlobalLogger has been given an instance, so code that may run earlier uses the
 * safe functions, which fall back to qDebug.
 */
#include "core/utils/logger.h"

#include <QDebug>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace {

std::shared_ptr<TLogger>& globalLogger() {
  static std::shared_ptr<TLogger> instance;
  return instance;
}

std::map<int, TLogger::Listener>& listeners() {
  static std::map<int, TLogger::Listener> all;
  return all;
}

// Worker threads log too (the chart pool, the events generator). The lock is held while listeners run, so a
// listener is not still running on another thread once removeListener returns; recursive, because a listener
// may log or remove itself.
std::recursive_mutex& listenersMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

const char* levelName(TLogLevel level) {
  switch (level) {
    case TLogLevel::debug: return "DEBUG";
    case TLogLevel::info: return "INFO";
    case TLogLevel::warning: return "WARN";
    case TLogLevel::error: return "ERROR";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

}  // namespace

QStringList TLogPrinter::format(const TLogEntry& entry) const {
  QStringList lines;
  // All three values go into one arg() call, so a "%1" inside one of them is not taken for a
  // placeholder. The result reads like "12:30:05.120 [WARN] app".
  const QString head = QStringLiteral("%1 [%2] %3")
                           .arg(entry.time.toString(QStringLiteral("HH:mm:ss.zzz")),
                                QString::fromLatin1(levelName(entry.level)), entry.channel);
  const bool framed = entry.level == TLogLevel::error;
  const QString rule = QString(lineLength, QChar(0x2500));
  if (framed) lines << rule;
  lines << head + QStringLiteral(": ") + entry.message;
  // The stack trace is printed by neither printer; it reaches the listeners only.
  if (!entry.error.isEmpty()) lines << QStringLiteral("  error: ") + entry.error;
  if (framed) lines << rule;
  return lines;
}

QStringList TRawPrinter::format(const TLogEntry& entry) const {
  return {entry.message + (entry.error.isEmpty() ? QString() : QStringLiteral(" ") + entry.error)};
}

TLogChannel::TLogChannel(QString name, std::unique_ptr<TLogPrinter> printer)
    : m_name(std::move(name)), m_printer(std::move(printer)) {}

void TLogChannel::d(const QString& m, const QString& e, const QString& s) const { log(TLogLevel::debug, m, e, s); }
void TLogChannel::i(const QString& m, const QString& e, const QString& s) const { log(TLogLevel::info, m, e, s); }
void TLogChannel::w(const QString& m, const QString& e, const QString& s) const { log(TLogLevel::warning, m, e, s); }
void TLogChannel::e(const QString& m, const QString& e, const QString& s) const { log(TLogLevel::error, m, e, s); }

void TLogChannel::log(TLogLevel level, const QString& message, const QString& error, const QString& stackTrace) const {
  TLogEntry entry{level, m_name, message, error, stackTrace, QDateTime::currentDateTime()};
  TLogger::notifyListeners(entry);
  // Stays after the listeners' call: tested earlier, it would hide entries from them in builds
  // that print nothing.
  if (!TLogger::filterPasses(level)) return;
  for (const QString& line : m_printer->format(entry)) {
    // The text is passed as an argument, not as the format, so a percent sign in a message is
    // harmless.
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  }
  std::fflush(stderr);
}

TLogger::TLogger() {
  // Every channel exists from the start, so that reading one from another thread never inserts.
  for (const char* name : {"app", "ui", "domain", "domainS", "scheduler", "data"})
    channel(QString::fromLatin1(name), false);
  channel(QStringLiteral("raw"), true);
  // time() restarts this stopwatch, and QElapsedTimer needs a start before that.
  m_stopwatch.start();
}
TLogger::~TLogger() = default;

// The raw flag counts only when the channel is created; later calls get the existing one whatever
// they pass. Channels are held by pointer and not removed, so a returned reference stays valid as
// long as the logger.
TLogChannel& TLogger::channel(const QString& name, bool raw) {
  auto it = m_channels.find(name);
  if (it == m_channels.end()) {
    std::unique_ptr<TLogPrinter> printer = raw ? std::make_unique<TRawPrinter>() : std::make_unique<TLogPrinter>();
    it = m_channels.emplace(name, std::make_unique<TLogChannel>(name, std::move(printer))).first;
  }
  return *it->second;
}

TLogChannel& TLogger::app() { return channel(QStringLiteral("app"), false); }
TLogChannel& TLogger::ui() { return channel(QStringLiteral("ui"), false); }
TLogChannel& TLogger::domain() { return channel(QStringLiteral("domain"), false); }
TLogChannel& TLogger::domainS() { return channel(QStringLiteral("domainS"), false); }
TLogChannel& TLogger::scheduler() { return channel(QStringLiteral("scheduler"), false); }
TLogChannel& TLogger::data() { return channel(QStringLiteral("data"), false); }
TLogChannel& TLogger::raw() { return channel(QStringLiteral("raw"), true); }

TLogChannel& TLogger::getDomain(const QString& stackTrace) {
  return stackTrace.isEmpty() ? domain() : domainS();
}

TLogger& TLogger::time() {
  // restart() returns the elapsed time and begins anew in one step, so no time is lost between two
  // measurements.
  const qint64 ms = m_stopwatch.restart();
  raw().d(QStringLiteral("Elapsed time: %1 ms").arg(ms));
  return *this;
}

bool TLogger::filterPasses(TLogLevel) {
#ifdef MERIDOVA_DEVELOPMENT
  // Read once, at the first call: changing the variable later has no effect. Being set is enough,
  // its value is not looked at.
  static const bool quiet = qEnvironmentVariableIsSet("MERIDOVA_QUIET_LOG");
  return !quiet;
#else
  return false;
#endif
}

int TLogger::addListener(Listener listener) {
  static int next = 0;
  const std::lock_guard lock(listenersMutex());
  // Numbers start at 1 and are not reused, so removing with an old id cannot hit a newer listener.
  listeners().emplace(++next, std::move(listener));
  return next;
}

void TLogger::removeListener(int id) {
  const std::lock_guard lock(listenersMutex());
  listeners().erase(id);
}

void TLogger::notifyListeners(const TLogEntry& entry) {
  const std::lock_guard lock(listenersMutex());
  if (listeners().empty()) return;
  // The copy also keeps a function alive while it runs and removes itself. The check below skips
  // those removed during this round: if 1 removes 2, then 3 is called next. One added meanwhile
  // gets later entries only. A listener that logs re-enters here, so it must not do so for every
  // entry.
  const std::map<int, Listener> copy = listeners();  // a listener may remove itself or another
  for (const auto& [id, listener] : copy)
    if (listeners().count(id)) listener(entry);
}

TLogger& logger() {
  auto& instance = globalLogger();
  if (!instance) throw std::logic_error("The logger is used before it was created");
  // The reference does not keep the logger alive; a caller that needs that takes loggerInstance().
  return *instance;
}

bool isLoggerInitialized() { return static_cast<bool>(globalLogger()); }
std::shared_ptr<TLogger> loggerInstance() { return globalLogger(); }
void setGlobalLogger(std::shared_ptr<TLogger> instance) { globalLogger() = std::move(instance); }

void logAppErrorSafe(const QString& message, const QString& stackTrace) {
  if (isLoggerInitialized()) {
    logger().app().e(message, {}, stackTrace);
    return;
  }
  // noquote() keeps qDebug from putting quotes around the string and escaping its line breaks.
  qDebug().noquote() << QStringLiteral("[APP]: ") + message;
  qDebug().noquote() << stackTrace;
}

void logAppDebugSafe(const QString& message) {
  if (isLoggerInitialized()) {
    logger().app().d(message);
    return;
  }
  qDebug().noquote() << QStringLiteral("[APP]: ") + message;
}
