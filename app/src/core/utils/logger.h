// The global logger with its named channels, and the safe log functions for code that may run before it exists.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

enum class TLogLevel { debug, info, warning, error };

struct TLogEntry {
  TLogLevel level = TLogLevel::debug;
  QString channel;
  QString message;
  QString error;
  QString stackTrace;
  QDateTime time;
};

// Pretty printer without call-stack lines: a frame of 120 characters only around error entries.
class TLogPrinter {
 public:
  virtual ~TLogPrinter() = default;
  virtual QStringList format(const TLogEntry& entry) const;
  static constexpr int lineLength = 120;
};

// Simple printer: one line per entry.
class TRawPrinter : public TLogPrinter {
 public:
  QStringList format(const TLogEntry& entry) const override;
};

class TLogChannel {
 public:
  TLogChannel(QString name, std::unique_ptr<TLogPrinter> printer);

  void d(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const;
  void i(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const;
  void w(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const;
  void e(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const;
  void log(TLogLevel level, const QString& message, const QString& error = {}, const QString& stackTrace = {}) const;

  const QString& name() const { return m_name; }

 private:
  QString m_name;
  std::unique_ptr<TLogPrinter> m_printer;
};

class TLogger {
 public:
  TLogger();
  ~TLogger();

  TLogChannel& app();
  TLogChannel& ui();
  TLogChannel& domain();
  TLogChannel& domainS();
  TLogChannel& scheduler();
  TLogChannel& data();
  TLogChannel& raw();

  // domain when no stack trace is given, domainS otherwise.
  TLogChannel& getDomain(const QString& stackTrace = {});

  // Writes the milliseconds since the last call (or creation) on raw and restarts the clock.
  TLogger& time();

  // The default filter: entries pass only in a development build.
  static bool filterPasses(TLogLevel level);

  // Observers see every entry, printed or not (diagnostics and tests).
  using Listener = std::function<void(const TLogEntry&)>;
  static int addListener(Listener listener);
  static void removeListener(int id);
  static void notifyListeners(const TLogEntry& entry);

 private:
  TLogChannel& channel(const QString& name, bool raw);
  std::map<QString, std::unique_ptr<TLogChannel>> m_channels;
  QElapsedTimer m_stopwatch;
};

// The global logger, set once in start-up (and by test fixtures).
TLogger& logger();
bool isLoggerInitialized();
std::shared_ptr<TLogger> loggerInstance();
void setGlobalLogger(std::shared_ptr<TLogger> logger);

void logAppErrorSafe(const QString& message, const QString& stackTrace = {});
void logAppDebugSafe(const QString& message);
