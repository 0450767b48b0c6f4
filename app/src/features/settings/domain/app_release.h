// Whether a published release is newer than the installed program. The settings home and the app
// information screen read version texts differently: the home splits at "." and counts a part that is not a
// number as 0, the app information takes every run of digits; both let the build numbers decide between
// equal versions.
#pragma once

#include <QList>
#include <QString>

struct TAppRelease {
  QString version;
  qint64 buildNumber = 0;

  bool operator==(const TAppRelease&) const = default;
};

// The parts of a version text split at "." (0 for a part that is not a whole number).
QList<qint64> versionPartsByDots(const QString& version);
// Every run of decimal digits of a version text, in order ("1.2.3-beta4" gives 1, 2, 3, 4).
QList<qint64> versionPartsByDigitRuns(const QString& version);
// Compares part by part from the left up to the longer list, a missing part counting as 0: -1, 0 or 1.
int compareVersionParts(const QList<qint64>& a, const QList<qint64>& b);
// The installed build number as a whole number, 0 when it is not one.
qint64 installedBuildNumber(const QString& buildNumber);

enum class TVersionRule { dots, digitRuns };
bool isNewerRelease(const TAppRelease& newest, const QString& installedVersion, const QString& installedBuild,
                    TVersionRule rule);
