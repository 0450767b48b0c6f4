/*
 * Fills the three fields through one guard, setOnce, so initialize() can complete only once per
 * object and only if no setter was called before it.
 */
#include "core/utils/package_info.h"

#include "core/config/build_config.h"
#include "core/utils/async.h"

#include <QCoreApplication>
#include <stdexcept>

namespace {
// The flag, not the field's content, tells whether a value was set, so an empty string also uses
// up the one call.
void setOnce(QString& field, bool& set, const QString& value, const char* name) {
  if (set) throw std::logic_error(std::string("TPackageInfo.") + name + " is already set");
  field = value;
  set = true;
}
}  // namespace

// A second call throws std::logic_error directly from setAppName, not through the future.
QFuture<void> TPackageInfo::initialize() {
  const QString name = QCoreApplication::applicationName();
  setAppName(name.isEmpty() ? QStringLiteral("Meridova") : name);
  // Both from the build (the top-level CMakeLists.txt), which writes them into the Windows resources too.
  setVersion(QStringLiteral(MERIDOVA_VERSION));
  setBuildNumber(QStringLiteral(MERIDOVA_BUILD_NUMBER));
  return readyFuture();
}

void TPackageInfo::setAppName(const QString& value) { setOnce(m_appName, m_appNameSet, value, "appName"); }
void TPackageInfo::setVersion(const QString& value) { setOnce(m_version, m_versionSet, value, "version"); }
void TPackageInfo::setBuildNumber(const QString& value) { setOnce(m_buildNumber, m_buildNumberSet, value, "buildNumber"); }
