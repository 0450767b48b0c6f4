#include "core/utils/package_info.h"

#include "core/config/build_config.h"
#include "core/utils/async.h"

#include <QCoreApplication>
#include <stdexcept>

namespace {
void setOnce(QString& field, bool& set, const QString& value, const char* name) {
  if (set) throw std::logic_error(std::string("TPackageInfo.") + name + " is already set");
  field = value;
  set = true;
}
}  // namespace

QFuture<void> TPackageInfo::initialize() {
  const QString name = QCoreApplication::applicationName();
  setAppName(name.isEmpty() ? QStringLiteral("Meridova") : name);
  setVersion(QStringLiteral(MERIDOVA_VERSION));
  const QStringList parts = QStringLiteral(MERIDOVA_VERSION).split(QLatin1Char('.'));
  // The build number follows the version: major * 10000 + minor * 100 + patch.
  const int build = parts.value(0).toInt() * 10000 + parts.value(1).toInt() * 100 + parts.value(2).toInt();
  setBuildNumber(QString::number(build));
  return readyFuture();
}

void TPackageInfo::setAppName(const QString& value) { setOnce(m_appName, m_appNameSet, value, "appName"); }
void TPackageInfo::setVersion(const QString& value) { setOnce(m_version, m_versionSet, value, "version"); }
void TPackageInfo::setBuildNumber(const QString& value) { setOnce(m_buildNumber, m_buildNumberSet, value, "buildNumber"); }
