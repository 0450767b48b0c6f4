// The application's name, version and build number, each set exactly once.
#pragma once

#include <QFuture>
#include <QString>

class TPackageInfo {
 public:
  // Reads the platform's package information into the three fields.
  QFuture<void> initialize();

  const QString& appName() const { return m_appName; }
  const QString& version() const { return m_version; }
  const QString& buildNumber() const { return m_buildNumber; }

  void setAppName(const QString& value);
  void setVersion(const QString& value);
  void setBuildNumber(const QString& value);

 private:
  QString m_appName, m_version, m_buildNumber;
  bool m_appNameSet = false, m_versionSet = false, m_buildNumberSet = false;
};
