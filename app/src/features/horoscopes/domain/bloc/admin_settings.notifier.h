// Debug switches that make the horoscope list show its exceptional views and notes although the real
// condition does not hold. They live for the run and are never stored.
#pragma once

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/horoscopes/domain/bloc/admin_settings.state.h"

class AdminSettingsNotifier : public TNotifier<TAdminSettingsState> {
  Q_OBJECT
 public:
  explicit AdminSettingsNotifier(QObject* parent = nullptr);

  QVariant get(const QString& key) const { return state().switches.value(key); }
  // Publishes a new state, also when the value is the one already set.
  void set(const QString& key, const QVariant& value);

#define T_ADMIN_SWITCH(key, Key)                            \
  bool key() const { return flag(QStringLiteral(#key)); }  \
  void set##Key(bool on) { set(QStringLiteral(#key), on); } \
  void toggle##Key() { set##Key(!key()); }
  T_ADMIN_SWITCH(showSyncedKeyUnavailable, ShowSyncedKeyUnavailable)
  T_ADMIN_SWITCH(showSyncedDatabaseLocked, ShowSyncedDatabaseLocked)
  T_ADMIN_SWITCH(showDatabaseLocked, ShowDatabaseLocked)
  T_ADMIN_SWITCH(showEmptyHoroscopeList, ShowEmptyHoroscopeList)
  T_ADMIN_SWITCH(showSyncedItemsHiddenNote, ShowSyncedItemsHiddenNote)
  T_ADMIN_SWITCH(showItemsHiddenNote, ShowItemsHiddenNote)
#undef T_ADMIN_SWITCH

 private:
  bool flag(const QString& key) const { return state().switches.value(key).toBool(); }
};

extern const TProvider<AdminSettingsNotifier> adminSettingsProvider;
