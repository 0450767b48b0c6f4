// Holds the themes and the current one for the whole application. The current theme is a working copy:
// screens change it freely and apply it with setCurrentTheme; it is stored only by updateTheme (over its
// stored theme) or createTheme (as a new theme).
#pragma once

#include <QFuture>
#include <memory>
#include <optional>

#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "features/settings/domain/bloc/settings_store.notifier.h"
#include "core/providers/service_container.h"

class THoroscopeThemeRepository;

class HoroscopeThemeNotifier : public TSettingsStoreNotifier<THoroscopeThemeState, THoroscopeTheme> {
  Q_OBJECT
 public:
  HoroscopeThemeNotifier(std::shared_ptr<THoroscopeThemeRepository> repository,
                         std::shared_ptr<TErrorService> errorService,
                         std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                         std::shared_ptr<VersionOkNotifier> versionOk, QObject* parent = nullptr);
  ~HoroscopeThemeNotifier() override;

  // Stores the theme as current, then publishes it (loaded) as the working copy.
  QFuture<void> setCurrentTheme(const THoroscopeTheme& theme);
  // Stores the working copy, with its unsaved changes and its lightness, as a new theme with that name and
  // makes it current; the new theme is published with the store's next list.
  QFuture<void> createTheme(const QString& name);
  // Stores the working copy over its stored theme. The built-ins are refused with "An error occurred.".
  QFuture<void> updateTheme();
  // Gives the working copy the settings of its stored theme again; the caller applies it with setCurrentTheme.
  // Without a stored theme: "An error occurred.".
  void resetTheme();
  // Removes the current theme and its settings from the store and makes the first theme of the list, the
  // built-in light theme, current. The built-ins are refused with "An error occurred.".
  QFuture<void> deleteCurrentTheme();

 private:
  void build() override;
  void listen() override;
  void onList(const QList<THoroscopeTheme>& themes) override;
  void onError(const QString& error) override;
  QFuture<void> storeCurrent(const THoroscopeTheme& theme, bool isModified);
  void publish(THoroscopeThemeState state);

  std::shared_ptr<THoroscopeThemeRepository> m_repository;
  // The state operations work on; published from here, but ahead of the published state while a new theme
  // waits for the store's list.
  THoroscopeThemeState m_working;
  // The modified flag stored with the current theme.
  bool m_storedIsModified = false;
  // The remembered current theme while its record has not arrived (the sync after a sign-in brings it): it
  // becomes current again once it does, unless the user has chosen another meanwhile.
  std::optional<THoroscopeTheme> m_awaited;
};

extern const TProvider<HoroscopeThemeNotifier> horoscopeThemeProvider;
