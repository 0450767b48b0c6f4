/*
 * Stores themes as a header row, which carries the name and the lightness, and settings rows
 * beside it, using the shared helpers with themeTables. Stored themes reach the user interface
 * through a watch that puts the two built-in themes in front. The current theme is a full JSON
 * copy in the preferences, independent of the tables: deleting a stored theme does not remove that
 * copy. Shared themes come from the backend, where the lightness is read by a rule of its own.
 */
#include "features/settings/data/horoscope_theme.repository.h"

#include <QDateTime>

#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "astro/settings/horoscope_settings.model.h"
#include "features/settings/data/settings_store.h"
#include "astro/settings/default_theme.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace {
// On the backend a boolean is taken as it is; otherwise only the number 1 or the text "1" is light.
bool sharedIsLight(const QVariant& value) {
  // So true, 1, 1.0 and "1" are light, while 2 and the text "true" are not. A missing column gives
  // an invalid QVariant, which falls to the default and counts as dark.
  switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::QString: return value.toString() == QLatin1String("1");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return value.toDouble() == 1;
    default: return false;
  }
}
}  // namespace

THoroscopeThemesWatch::THoroscopeThemesWatch(std::unique_ptr<TSettingsRecordsWatch> records, QObject* parent)
    : QObject(parent), m_records(std::move(records)) {
  connect(m_records.get(), &TSettingsRecordsWatch::recordsChanged, this, [this](const QList<TSettingsRecordRows>& records) {
    // The order is fixed: light, dark, then the stored themes as the records come. Two stored
    // themes give a list of four, and no stored theme still gives two.
    QList<THoroscopeTheme> themes{defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()};
    for (const auto& record : records) themes << themeFromRows(record.header, record.settings);
    emit themesChanged(themes);
  });
  // A failed read is passed on as it is and emits no list, so listeners keep the last one they
  // were given.
  connect(m_records.get(), &TSettingsRecordsWatch::failed, this, &THoroscopeThemesWatch::failed);
}

// The unique_ptr member needs the full type of TSettingsRecordsWatch to delete it, and the header
// only forward-declares that type.
THoroscopeThemesWatch::~THoroscopeThemesWatch() = default;

THoroscopeThemeRepository::THoroscopeThemeRepository(std::shared_ptr<TSQLDataSource> db,
                                                     std::shared_ptr<TSharedPrefsDataSource> preferences,
                                                     std::shared_ptr<TSupabaseDataSource> backend)
    : m_db(std::move(db)), m_preferences(std::move(preferences)), m_backend(std::move(backend)) {}

const THoroscopeTheme& THoroscopeThemeRepository::defaultLightTheme() const { return defaultHoroscopeThemeLight(); }
const THoroscopeTheme& THoroscopeThemeRepository::defaultDarkTheme() const { return defaultHoroscopeThemeDark(); }

TStoredCurrentTheme THoroscopeThemeRepository::loadCurrentTheme() const {
  TStoredCurrentTheme stored;
  // The flag is read apart from the theme and outside the try, so it can be true while the theme
  // is empty because its text was unreadable. Look at the theme before using the flag.
  stored.isModified = m_preferences->getBool(QString::fromLatin1(TPreferenceKeys::currentThemeIsModified)).value_or(false);
  try {
    // A missing key leaves the theme empty without a log line. The assignment happens only after
    // fromJson has returned, so a throw leaves it empty as well.
    if (const auto json = readStoredRecord(*m_preferences, TPreferenceKeys::currentThemeId))
      stored.theme = THoroscopeTheme::fromJson(*json);
  } catch (...) {
    logger().data().w(QStringLiteral("Error reading the current theme: ") + errorText(std::current_exception()));
  }
  return stored;
}

QFuture<void> THoroscopeThemeRepository::saveCurrentTheme(const THoroscopeTheme& theme, bool isModified) {
  // The full theme is stored, not a reference to a row, so a modified theme that was never saved
  // to the tables can be loaded again.
  return storeRecord(*m_preferences, TPreferenceKeys::currentThemeId, theme.toJson(),
                     TPreferenceKeys::currentThemeIsModified, isModified);
}

std::unique_ptr<THoroscopeThemesWatch> THoroscopeThemeRepository::listenToThemes() {
  // The watch owns the records watch beneath it, and the caller owns both through the returned
  // pointer.
  return std::make_unique<THoroscopeThemesWatch>(std::make_unique<TSettingsRecordsWatch>(m_db, themeTables));
}

QFuture<void> THoroscopeThemeRepository::createTheme(const THoroscopeTheme& theme) {
  return guarded<void>([&] {
    const QDateTime now = QDateTime::currentDateTime();
    const QString userId = m_db->getUserId();
    // The lightness goes into the header and not among the settings, so it has to be passed along
    // with the name; theme.data() holds the settings alone.
    const THoroscopeThemeModel header{theme.collectionId(), userId, theme.name(), theme.isLight(), now, now};
    return saveSettingsRecord(m_db, themeTables, header.toJson(), theme.data());
  });
}

QFuture<void> THoroscopeThemeRepository::updateTheme(const THoroscopeTheme& theme) {
  return guarded<void>([&] {
    const QString userId = m_db->getUserId();
    // The creation slot is nullopt here, unlike in createTheme, as the theme passed in does not
    // say when it was first stored.
    const THoroscopeThemeModel header{theme.collectionId(), userId,       theme.name(),
                                      theme.isLight(),      std::nullopt, QDateTime::currentDateTime()};
    return saveSettingsRecord(m_db, themeTables, header.toJson(), theme.data());
  });
}

// Both removals go in one batch. An id that is not stored simply matches no rows.
QFuture<void> THoroscopeThemeRepository::deleteTheme(const QString& id) {
  return guarded<void>([&] {
    // The theme first: its settings are read only under it, so another device or a read by link finds the whole
    // theme or none, never a theme with part of its settings gone.
    return m_db->writeBatch(
        {TRowWrite::remove(QString::fromLatin1(themeTables.headers), id),
         TRowWrite::removeWhere(QString::fromLatin1(themeTables.settings), {{QString::fromLatin1(themeTables.ownerColumn), id}})});
  });
}

QFuture<std::optional<THoroscopeTheme>> THoroscopeThemeRepository::fetchPublicThemeById(const QString& id) {
  return guarded<std::optional<THoroscopeTheme>>([&] {
    // Throwing here keeps a repository built without a backend apart from the answer none, which
    // stands for an unknown id.
    if (!m_backend) throw TUnsupportedOperation("No backend client: shared themes are not available");
    return fetchSettingsRecord(m_backend->client(), themeTables, id)
        .then([](const std::optional<TSettingsRecordRows>& record) -> std::optional<THoroscopeTheme> {
          if (!record) return std::nullopt;
          // themeFromRows supplies the id, the name and the settings. Its lightness is not used:
          // the theme is put together again with the raw is_light value judged by sharedIsLight.
          const THoroscopeTheme read = themeFromRows(record->header, record->settings);
          return THoroscopeTheme(read.collectionId(), read.name(),
                                 sharedIsLight(record->header.value(QStringLiteral("is_light"))), read.data());
        });
  });
}

const TProvider<THoroscopeThemeRepository> horoscopeThemeRepositoryProvider{
    "horoscopeThemeRepositoryProvider", [](TServiceContainer& c) {
      // The repository shares its data sources with others that ask the container for them, so it
      // holds them as shared pointers.
      return std::make_shared<THoroscopeThemeRepository>(c.readShared(powerSyncDataSourceProvider),
                                                         c.readShared(sharedPrefsDataSourceProvider),
                                                         c.readShared(supabaseDataSourceProvider));
    }};
