// The user's themes in the local database, the current one in the preferences, and shared ones on the
// backend.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

#include "astro/settings/horoscope_settings.h"
#include "core/providers/service_container.h"

class TSQLDataSource;
class TSharedPrefsDataSource;
class TSupabaseDataSource;
class TSettingsRecordsWatch;

// The built-in light and dark themes followed by the stored ones: at once and after every change of the table.
class THoroscopeThemesWatch : public QObject {
  Q_OBJECT
 public:
  explicit THoroscopeThemesWatch(std::unique_ptr<TSettingsRecordsWatch> records, QObject* parent = nullptr);
  ~THoroscopeThemesWatch() override;

 signals:
  void themesChanged(const QList<THoroscopeTheme>& themes);
  void failed(const QString& error);

 private:
  std::unique_ptr<TSettingsRecordsWatch> m_records;
};

// The theme stored as current and the modified flag stored with it.
struct TStoredCurrentTheme {
  std::optional<THoroscopeTheme> theme;
  bool isModified = false;
};

class THoroscopeThemeRepository {
 public:
  // Without a backend client, shared themes cannot be fetched.
  THoroscopeThemeRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSharedPrefsDataSource> preferences,
                            std::shared_ptr<TSupabaseDataSource> backend = nullptr);

  const THoroscopeTheme& defaultLightTheme() const;
  const THoroscopeTheme& defaultDarkTheme() const;

  // The theme stored as current (none when absent) and its flag (false when absent). A theme that cannot be
  // read is logged and answered as none, so the built-in light theme takes its place.
  TStoredCurrentTheme loadCurrentTheme() const;
  QFuture<void> saveCurrentTheme(const THoroscopeTheme& theme, bool isModified);

  std::unique_ptr<THoroscopeThemesWatch> listenToThemes();

  // Stores the theme under its id in one transaction.
  QFuture<void> createTheme(const THoroscopeTheme& theme);
  // Replaces the stored settings, name and lightness of the theme with that id in one transaction.
  QFuture<void> updateTheme(const THoroscopeTheme& theme);
  // Removes the theme with that id and all its settings in one transaction.
  QFuture<void> deleteTheme(const QString& id);

  // A shared theme from the backend; none when no theme has that id.
  QFuture<std::optional<THoroscopeTheme>> fetchPublicThemeById(const QString& id);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
  std::shared_ptr<TSharedPrefsDataSource> m_preferences;
  std::shared_ptr<TSupabaseDataSource> m_backend;
};

extern const TProvider<THoroscopeThemeRepository> horoscopeThemeRepositoryProvider;
