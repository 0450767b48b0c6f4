#include "features/horoscopes/domain/bloc/admin_settings.notifier.h"

AdminSettingsNotifier::AdminSettingsNotifier(QObject* parent) : TNotifier(TAdminSettingsState{}, parent) {}

void AdminSettingsNotifier::set(const QString& key, const QVariant& value) {
  QVariantMap switches = state().switches;
  switches.insert(key, value);
  // A fresh time stamp: every change is published, even one that sets the value it had.
  TAdminSettingsState next{switches, QDateTime::currentDateTime()};
  if (next == state()) next.timeStamp = state().timeStamp.addMSecs(1);
  setState(std::move(next));
}

const TProvider<AdminSettingsNotifier> adminSettingsProvider{
    "adminSettingsProvider", [](TServiceContainer&) { return std::make_shared<AdminSettingsNotifier>(); }};
