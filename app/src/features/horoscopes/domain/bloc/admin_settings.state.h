// The staff's debug switches: keys to values, kept in memory only, with the moment each state was made (so
// that two successive states never compare equal).
#pragma once

#include <QDateTime>
#include <QVariantMap>

struct TAdminSettingsState {
  QVariantMap switches;
  QDateTime timeStamp = QDateTime::currentDateTime();
  bool operator==(const TAdminSettingsState&) const = default;
};
