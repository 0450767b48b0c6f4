#include "features/settings/data/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QFuture>

#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.client.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"

namespace {

// Values are stored as their text forms, whatever kind a record read from JSON holds.
QVariant storedValue(const TSettingValue& value) {
  if (value.isText() || value.isNull()) return value.raw();
  const QVariant& raw = value.raw();
  switch (raw.typeId()) {
    case QMetaType::Bool: return TSettingValue::textOf(raw.toBool());
    case QMetaType::Double:
    case QMetaType::Float: return TSettingValue::textOf(raw.toDouble());
    default:
      if (auto i = value.toInt()) return TSettingValue::textOf(*i);
      return raw.toString();
  }
}

QList<TRowWrite> settingsRowWrites(const TSettingsTables& tables, const QString& recordId, const QString& userId,
                                   const TSettingsData& data) {
  const QString settings = QString::fromLatin1(tables.settings);
  const QString owner = QString::fromLatin1(tables.ownerColumn);
  const QString time = TPowerSyncDataSource::timeStamp();
  QList<TRowWrite> writes;
  writes.reserve(data.size());
  for (const auto& entry : data) {
    writes << TRowWrite::create(settings, {{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                           {QStringLiteral("user_id"), userId},
                                           {owner, recordId},
                                           {QStringLiteral("setting_key"), entry.key},
                                           {QStringLiteral("setting_value"), storedValue(entry.value)},
                                           {QStringLiteral("created_at"), time},
                                           {QStringLiteral("updated_at"), time}});
  }
  return writes;
}

TRowWrite headerWrite(const TSettingsTables& tables, const TRow& header) {
  const QString id = header.value(QStringLiteral("id")).toString();
  return TRowWrite::upsert(header, QString::fromLatin1(tables.headers), {{QStringLiteral("id"), id}});
}

QList<TRow> rowsOf(const QJsonValue& rows) {
  QList<TRow> out;
  for (const QJsonValue& row : rows.toArray()) out << row.toObject().toVariantMap();
  return out;
}

}  // namespace

TSettingsRecordsWatch::TSettingsRecordsWatch(std::shared_ptr<TSQLDataSource> db, TSettingsTables tables,
                                             QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_tables(tables) {
  m_headers = m_db->watchTable(QString::fromLatin1(m_tables.headers));
  connect(m_headers.get(), &TRowsWatch::rowsChanged, this, [this](const QList<TRow>& rows) {
    m_waiting << rows;
    readNext();
  });
  connect(m_headers.get(), &TRowsWatch::failed, this, &TSettingsRecordsWatch::failed);
}

TSettingsRecordsWatch::~TSettingsRecordsWatch() = default;

void TSettingsRecordsWatch::readNext() {
  if (m_reading || m_waiting.isEmpty()) return;
  const QList<TRow> headers = m_waiting.takeFirst();
  if (headers.isEmpty()) {
    emit recordsChanged({});
    readNext();
    return;
  }
  m_reading = true;
  const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                          .arg(QString::fromLatin1(m_tables.settings), QString::fromLatin1(m_tables.ownerColumn));
  QList<QFuture<QList<TRow>>> reads;
  for (const TRow& header : headers) reads << m_db->execute(sql, {header.value(QStringLiteral("id"))});
  continueWhileAlive(QtFuture::whenAll(reads.begin(), reads.end()), this, [this, headers](const QList<QFuture<QList<TRow>>>& done) {
        m_reading = false;
        QList<TSettingsRecordRows> records;
        try {
          for (qsizetype i = 0; i < done.size(); ++i) records << TSettingsRecordRows{headers[i], done[i].result()};
        } catch (...) {
          emit failed(errorText(std::current_exception()));
          readNext();
          return;
        }
        emit recordsChanged(records);
        readNext();
      });
}

QList<TRowWrite> createSettingsRecordWrites(const TSettingsTables& tables, const TRow& header, const QString& userId,
                                            const TSettingsData& data) {
  const QString id = header.value(QStringLiteral("id")).toString();
  QList<TRowWrite> writes{headerWrite(tables, header)};
  writes << settingsRowWrites(tables, id, userId, data);
  writes << headerWrite(tables, header);
  return writes;
}

QList<TRowWrite> updateSettingsRecordWrites(const TSettingsTables& tables, const TRow& header, const QString& userId,
                                            const TSettingsData& data) {
  const QString id = header.value(QStringLiteral("id")).toString();
  QList<TRowWrite> writes{
      TRowWrite::removeWhere(QString::fromLatin1(tables.settings), {{QString::fromLatin1(tables.ownerColumn), id}})};
  writes << settingsRowWrites(tables, id, userId, data);
  writes << headerWrite(tables, header);
  return writes;
}

QFuture<std::optional<TSettingsRecordRows>> fetchSettingsRecord(TSupabaseClient& client, const TSettingsTables& tables,
                                                                const QString& id) {
  TRestRequest headerRequest;
  headerRequest.table = QString::fromLatin1(tables.headers);
  headerRequest.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  headerRequest.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + id);
  headerRequest.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
  TSupabaseClient* c = &client;
  return client.rest(headerRequest)
      .then(&client,
            [c, tables, id](const QJsonValue& headers) -> QFuture<std::optional<TSettingsRecordRows>> {
              const QList<TRow> found = rowsOf(headers);
              if (found.isEmpty()) return QtFuture::makeReadyFuture(std::optional<TSettingsRecordRows>());
              TRestRequest settingsRequest;
              settingsRequest.table = QString::fromLatin1(tables.settings);
              settingsRequest.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
              settingsRequest.query.addQueryItem(QString::fromLatin1(tables.ownerColumn), QStringLiteral("eq.") + id);
              const TRow header = found.first();
              return c->restAll(settingsRequest).then(c, [header](const QJsonArray& settings) {
                return std::optional<TSettingsRecordRows>(TSettingsRecordRows{header, rowsOf(settings)});
              });
            })
      .unwrap();
}

std::optional<QJsonObject> readStoredRecord(const TSharedPrefsDataSource& preferences, const char* key) {
  const std::optional<QString> text = preferences.getString(QString::fromLatin1(key));
  if (!text) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (!document.isObject()) {
    throw std::invalid_argument("The stored record is no JSON object" +
                                (error.error == QJsonParseError::NoError ? std::string()
                                                                         : ": " + error.errorString().toStdString()));
  }
  return document.object();
}

QFuture<void> storeRecord(TSharedPrefsDataSource& preferences, const char* key, const QJsonObject& record,
                          const char* flagKey, bool isModified) {
  return guarded<void>([&] {
    const QString text = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    TSharedPrefsDataSource* store = &preferences;
    const QString flag = QString::fromLatin1(flagKey);
    return preferences.setString(QString::fromLatin1(key), text)
        .then([store, flag, isModified](bool) { return store->setBool(flag, isModified); })
        .unwrap()
        .then([](bool) {});
  });
}
