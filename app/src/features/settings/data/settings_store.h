// What the configuration and theme stores share: a stored record is one header row and one settings row per
// setting, in two tables of the local database (and the same two on the backend, for shared records).
#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "data/database/sql.data_source.h"
#include "astro/settings/settings_data.h"

class TSharedPrefsDataSource;
class TSupabaseClient;

struct TSettingsTables {
  const char* headers;      // "horoscope_configurations"
  const char* settings;     // "horoscope_configuration_settings"
  const char* ownerColumn;  // the settings row's pointer to its header: "configuration_id"
};

inline constexpr TSettingsTables configurationTables{"horoscope_configurations", "horoscope_configuration_settings",
                                                     "configuration_id"};
inline constexpr TSettingsTables themeTables{"horoscope_themes", "horoscope_theme_settings", "theme_id"};

// One stored record as read: its header row and its settings rows in stored order.
struct TSettingsRecordRows {
  TRow header;
  QList<TRow> settings;
};

// Every stored record of a table pair: at once and after every change of the header table. The settings of
// one row set are read together; row sets are answered one after another, in the order they came.
class TSettingsRecordsWatch : public QObject {
  Q_OBJECT
 public:
  TSettingsRecordsWatch(std::shared_ptr<TSQLDataSource> db, TSettingsTables tables, QObject* parent = nullptr);
  ~TSettingsRecordsWatch() override;

 signals:
  // In the order of the header rows; empty when the table is.
  void recordsChanged(const QList<TSettingsRecordRows>& records);
  void failed(const QString& error);

 private:
  void readNext();

  std::shared_ptr<TSQLDataSource> m_db;
  TSettingsTables m_tables;
  std::unique_ptr<TRowsWatch> m_headers;
  QList<QList<TRow>> m_waiting;
  bool m_reading = false;
};

// A save writes a new row for every value that changed, then the header, all with the save's stamp (later than
// every stamp the record had), then removes the rows those replace. The record as saved is therefore, for each
// key, its newest row not newer than the header (a newer one belongs to a save under way), or its newest row
// when all are newer (a key that save adds). In the order the keys first came.
QList<TRow> savedSettingsRows(const TRow& header, const QList<TRow>& settings);

// Stores the record (header plus settings) under the header's id, new or over its stored rows, as said above.
// One batch: rows of unchanged values stay as they are.
QFuture<void> saveSettingsRecord(const std::shared_ptr<TSQLDataSource>& db, const TSettingsTables& tables,
                                 const TRow& header, const TSettingsData& data);
// The writes of that save, given the record's stored header and settings rows (id, setting_key, setting_value,
// updated_at) and the save's stamp.
QList<TRowWrite> settingsRecordWrites(const TSettingsTables& tables, const TRow& header, const QString& userId,
                                      const TSettingsData& data, const TRow& storedHeader, const QList<TRow>& stored,
                                      const QString& stamp);

// A record of the backend's tables (a shared one, for import), as saved; none when no header row has that id. A
// read during which the header changed is made again.
inline constexpr int settingsRecordReadAttempts = 20;
QFuture<std::optional<TSettingsRecordRows>> fetchSettingsRecord(TSupabaseClient& client, const TSettingsTables& tables,
                                                                const QString& id);

// The current record as the preferences keep it: the JSON text of the whole record under `key`. None when
// the key is absent; a text that is no JSON object throws std::invalid_argument.
std::optional<QJsonObject> readStoredRecord(const TSharedPrefsDataSource& preferences, const char* key);
// Stores the record's JSON under `key` and the modified flag under `flagKey`.
QFuture<void> storeRecord(TSharedPrefsDataSource& preferences, const char* key, const QJsonObject& record,
                          const char* flagKey, bool isModified);
