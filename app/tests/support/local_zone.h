// Runs a part of a test on another device clock: the process's local zone is the one named until the guard goes.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class TLocalZone {
 public:
  explicit TLocalZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TLocalZone() {
    if (m_had) qputenv("TZ", m_before);
    else qunsetenv("TZ");
    tzset();
  }
  TLocalZone(const TLocalZone&) = delete;
  TLocalZone& operator=(const TLocalZone&) = delete;

 private:
  bool m_had;
  QByteArray m_before;
};
