/*
 * Decides whether a release is newer by turning both version texts into number lists under one
 * rule, comparing the lists, and asking the build numbers only on a tie.
 */
#include "features/settings/domain/app_release.h"

#include <QRegularExpression>

QList<qint64> versionPartsByDots(const QString& version) {
  QList<qint64> parts;
  for (const QString& part : version.split(QLatin1Char('.'))) {
    bool ok = false;
    const qint64 number = part.toLongLong(&ok);
    // "1.2.3-beta4" gives 1, 2, 0, since "3-beta4" is no number; an empty text gives a single 0.
    parts << (ok ? number : 0);
  }
  return parts;
}

QList<qint64> versionPartsByDigitRuns(const QString& version) {
  static const QRegularExpression digits(QStringLiteral("[0-9]+"));
  QList<qint64> parts;
  for (auto it = digits.globalMatch(version); it.hasNext();) parts << it.next().captured().toLongLong();
  return parts;
}

int compareVersionParts(const QList<qint64>& a, const QList<qint64>& b) {
  for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
    const qint64 left = i < a.size() ? a[i] : 0;
    const qint64 right = i < b.size() ? b[i] : 0;
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

qint64 installedBuildNumber(const QString& buildNumber) {
  bool ok = false;
  const qint64 number = buildNumber.trimmed().toLongLong(&ok);
  return ok ? number : 0;
}

bool isNewerRelease(const TAppRelease& newest, const QString& installedVersion, const QString& installedBuild,
                    TVersionRule rule) {
  // Take "1.2.3-beta4" installed and "1.2.3" as newest. By dots, 1, 2, 0 is below 1, 2, 3, so the
  // release is newer; by digit runs, 1, 2, 3, 4 is above it, so it is not, whatever the builds.
  const auto parts = rule == TVersionRule::dots ? versionPartsByDots : versionPartsByDigitRuns;
  const int order = compareVersionParts(parts(newest.version), parts(installedVersion));
  return order > 0 || (order == 0 && newest.buildNumber > installedBuildNumber(installedBuild));
}
