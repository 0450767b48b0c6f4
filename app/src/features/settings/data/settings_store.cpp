/*
 * Saves, watches and fetches records made of one header row and many settings rows, and keeps a
 * reader from mixing two saves. The stamp in updated_at ties the parts together: a save creates
 * its new rows, then writes the header with the same stamp, then removes the replaced rows.
 * savedSettingsRows compares each row with the header's stamp to tell finished saves from one
 * under way, and the local watch, the backend read and the next save all use it. The last two
 * functions keep a single JSON record and its flag in the preferences.
 */
#include "features/settings/data/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QFuture>
#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <QDateTime>
#include <QSet>

#include "data/database/row_stamps.h"
#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "data/supabase/supabase.client.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"

namespace {

// Values are stored as their text forms, whatever kind a record read from JSON holds.
QVariant storedValue(const TSettingValue& value) {
  // Null stays null and does not become an empty text, so sameStoredValue can tell the two apart.
  if (value.isText() || value.isNull()) return value.raw();
  const QVariant& raw = value.raw();
  // Booleans and floating numbers are picked out by type first, so toInt() sees only the other
  // kinds; what it cannot read as a whole number falls back to toString().
  switch (raw.typeId()) {
    case QMetaType::Bool: return TSettingValue::textOf(raw.toBool());
    case QMetaType::Double:
    case QMetaType::Float: return TSettingValue::textOf(raw.toDouble());
    default:
      if (auto i = value.toInt()) return TSettingValue::textOf(*i);
      return raw.toString();
  }
}

bool sameStoredValue(const QVariant& stored, const QVariant& value) {
  // A null matches only another null, not an empty text.
  if (stored.isNull() || value.isNull()) return stored.isNull() == value.isNull();
  // Compared as text, so a number 5 from the database equals the value "5" and its row is not
  // written again.
  return stored.toString() == value.toString();
}

// The save's stamp: now, or just after the record's latest stamp when this device's clock is behind it.
QString saveStamp(const QString& latest) {
  QDateTime at = QDateTime::currentDateTimeUtc();
  const QDateTime last = QDateTime::fromString(latest, Qt::ISODateWithMs);
  // With a latest stamp of 10:00:00.500 and a clock at 10:00:00.200 the result is 10:00:00.501. An
  // equal time moves on by 1 ms too, so the new stamp is strictly later. An empty or unreadable
  // stamp is invalid and leaves the clock's time.
  if (last.isValid() && last.toUTC() >= at) at = last.toUTC().addMSecs(1);
  return at.toString(Qt::ISODateWithMs);
}

QFuture<void> pause(QObject* context, int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // The lambda holds the promise until the timer fires. If the context dies first, the promise is
  // destroyed unfinished, which cancels the future instead of leaving it waiting.
  QTimer::singleShot(ms, context, [promise] { promise->finish(); });
  return promise->future();
}

QList<TRow> rowsOf(const QJsonValue& rows) {
  QList<TRow> out;
  // An answer that is no array counts as an empty one and gives no rows.
  for (const QJsonValue& row : rows.toArray()) out << row.toObject().toVariantMap();
  return out;
}

}  // namespace

TSettingsRecordsWatch::TSettingsRecordsWatch(std::shared_ptr<TSQLDataSource> db, TSettingsTables tables,
                                             QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_tables(tables) {
  // Only the header table is watched. That is enough for saves, because settingsRecordWrites
  // writes the header even when only a setting changed.
  m_headers = m_db->watchTable(QString::fromLatin1(m_tables.headers));
  connect(m_headers.get(), &TRowsWatch::rowsChanged, this, [this](const QList<TRow>& rows) {
    // Lists are queued, not replaced, so each change is answered by its own signal and in the
    // order it came.
    m_waiting << rows;
    readNext();
  });
  connect(m_headers.get(), &TRowsWatch::failed, this, &TSettingsRecordsWatch::failed);
}

TSettingsRecordsWatch::~TSettingsRecordsWatch() = default;

void TSettingsRecordsWatch::readNext() {
  // One list is read at a time. The method is called again after every answer, which drains the
  // queue; a change that arrives during a read only joins it.
  if (m_reading || m_waiting.isEmpty()) return;
  const QList<TRow> headers = m_waiting.takeFirst();
  // No headers means no queries to wait for, but the empty list must still be told, or listeners
  // would go on showing the last record removed.
  if (headers.isEmpty()) {
    emit recordsChanged({});
    readNext();
    return;
  }
  // Set before the queries start, so a change arriving while they run cannot start a second read.
  m_reading = true;
  const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                          .arg(QString::fromLatin1(m_tables.settings), QString::fromLatin1(m_tables.ownerColumn));
  QList<QFuture<QList<TRow>>> reads;
  // One query per header, in the order of the headers; below, done[i] is matched with headers[i]
  // by that position.
  for (const TRow& header : headers) reads << m_db->execute(sql, {header.value(QStringLiteral("id"))});
  continueWhileAlive(QtFuture::whenAll(reads.begin(), reads.end()), this, [this, headers](const QList<QFuture<QList<TRow>>>& done) {
        // Cleared before the signals go out, so that readNext() can go on after a success and a
        // failure alike.
        m_reading = false;
        QList<TSettingsRecordRows> records;
        // result() throws again what its query threw. One failed query gives up this whole list,
        // so no partial list is emitted, and the queue goes on with the next one.
        try {
          for (qsizetype i = 0; i < done.size(); ++i)
            records << TSettingsRecordRows{headers[i], savedSettingsRows(headers[i], done[i].result())};
        } catch (...) {
          emit failed(errorText(std::current_exception()));
          readNext();
          return;
        }
        emit recordsChanged(records);
        readNext();
      });
}

// Reduces the rows to one per key. A key that has only a row newer than the header still keeps
// that row, since there is nothing older to prefer.
QList<TRow> savedSettingsRows(const TRow& header, const QList<TRow>& settings) {
  const QString keyKey = QStringLiteral("setting_key"), stampKey = QStringLiteral("updated_at");
  const QString saved = header.value(stampKey).toString();
  // A row of the header's save or before it wins over one of a save under way; of those alike, the newer.
  const auto rank = [&](const TRow& row) { return compareRowStamps(row.value(stampKey).toString(), saved) <= 0; };
  // Holds positions in the output, which stay right while the list grows. A winning row takes over
  // the place of the one it beats, so keys keep the order of their first rows.
  QHash<QString, qsizetype> at;
  QList<TRow> out;
  out.reserve(settings.size());
  for (const TRow& row : settings) {
    const QString key = row.value(keyKey).toString();
    const auto found = at.constFind(key);
    if (found == at.cend()) {
      at.insert(key, out.size());
      out << row;
      continue;
    }
    const TRow& kept = out[*found];
    // Take a header stamped 10:00 and rows of one key stamped 09:00, 10:00 and 10:05. The second
    // beats the first as the newer of two saved rows; the third is newer still but belongs to a
    // save whose header is not there yet, so 10:00 stays. With equal stamps the first row stays.
    const bool saves = rank(row), keptSaves = rank(kept);
    if (saves != keptSaves ? saves
                           : compareRowStamps(row.value(stampKey).toString(), kept.value(stampKey).toString()) > 0)
      out[*found] = row;
  }
  return out;
}

// The order of the returned list matters: new rows, header, removals. With a=1 and b=2 stored and
// a=1, b=3, c=4 to save, it creates b=3 and c=4, writes the header and removes the old row of b;
// the row of a is left alone.
QList<TRowWrite> settingsRecordWrites(const TSettingsTables& tables, const TRow& header, const QString& userId,
                                      const TSettingsData& data, const TRow& storedHeader, const QList<TRow>& stored,
                                      const QString& stamp) {
  const QString settings = QString::fromLatin1(tables.settings);
  const QString owner = QString::fromLatin1(tables.ownerColumn);
  const QString recordId = header.value(QStringLiteral("id")).toString();
  const QString idKey = QStringLiteral("id"), keyKey = QStringLiteral("setting_key"), valueKey = QStringLiteral("setting_value");
  const QList<TRow> current = savedSettingsRows(storedHeader, stored);
  // The pointers lead into `current`, which must stay alive and unchanged while the map is used.
  QHash<QString, const TRow*> byKey;
  for (const TRow& row : current) byKey.insert(row.value(keyKey).toString(), &row);
  QSet<QString> keptIds;
  QList<TRowWrite> writes;
  for (const auto& entry : data) {
    const QVariant value = storedValue(entry.value);
    // An unchanged row keeps its id and its old stamp. saveSettingsRecord picks a stamp later than
    // all stored ones, so the row still counts as saved under the new header.
    if (const TRow* row = byKey.value(entry.key); row && sameStoredValue(row->value(valueKey), value)) {
      keptIds.insert(row->value(idKey).toString());
      continue;
    }
    // A changed value gets a new row with a new id. Overwriting the old row would lose the saved
    // value before the header marks the new save as complete.
    writes << TRowWrite::create(settings, {{idKey, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                           {QStringLiteral("user_id"), userId},
                                           {owner, recordId},
                                           {keyKey, entry.key},
                                           {valueKey, value}})
                  .stampedAt(stamp);
  }
  // The header gets the very stamp of the new rows; savedSettingsRows counts rows of an equal
  // stamp as saved, so this write is what makes them valid.
  writes << TRowWrite::upsert(header, QString::fromLatin1(tables.headers), {{idKey, recordId}}).stampedAt(stamp);
  // The rows of changed values, of keys that are gone and of a key stored twice go once the header has the
  // save's stamp: until then the old rows are the record as saved, after it the new ones.
  for (const TRow& row : stored)
    if (!keptIds.contains(row.value(idKey).toString())) writes << TRowWrite::remove(settings, row.value(idKey).toString());
  return writes;
}

QFuture<void> saveSettingsRecord(const std::shared_ptr<TSQLDataSource>& db, const TSettingsTables& tables,
                                 const TRow& header, const TSettingsData& data) {
  const QString recordId = header.value(QStringLiteral("id")).toString();
  const QString userId = db->getUserId();
  const QString rowsSql = QStringLiteral("SELECT id, setting_key, setting_value, updated_at FROM %1 WHERE %2 = ?")
                              .arg(QString::fromLatin1(tables.settings), QString::fromLatin1(tables.ownerColumn));
  const QString headerSql = QStringLiteral("SELECT updated_at FROM %1 WHERE id = ?").arg(QString::fromLatin1(tables.headers));
  // The stored rows and the stored header are read side by side; done[0] and done[1] below follow
  // this order.
  QList<QFuture<QList<TRow>>> reads{db->execute(rowsSql, {recordId}), db->execute(headerSql, {recordId})};
  std::shared_ptr<TSQLDataSource> target = db;
  // The next step is bound to the application object and not to a widget, so closing the page that
  // asked for the save does not stop it.
  return QtFuture::whenAll(reads.begin(), reads.end())
      .then(QCoreApplication::instance(), [target, tables, header, userId, data](const QList<QFuture<QList<TRow>>>& done) {
        const QList<TRow> stored = done[0].result();
        // A record saved for the first time has no header row, and value(0) then gives an empty
        // one instead of failing.
        const TRow storedHeader = done[1].result().value(0);
        QString latest;
        // The header's stamp takes part as well, since it can be later than that of every settings
        // row, for example after a save that only changed the name.
        for (const TRow& row : stored + done[1].result()) {
          const QString stamp = row.value(QStringLiteral("updated_at")).toString();
          if (compareRowStamps(stamp, latest) > 0) latest = stamp;
        }
        return target->writeBatch(settingsRecordWrites(tables, header, userId, data, storedHeader, stored, saveStamp(latest)));
      })
      .unwrap();
}

namespace {

constexpr int settingsPageRows = 1000;

QFuture<QList<TRow>> fetchHeader(TSupabaseClient& client, const TSettingsTables& tables, const QString& id) {
  TRestRequest request;
  request.table = QString::fromLatin1(tables.headers);
  request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
  request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("eq.") + id);
  // The answer is a list of one row or none, so callers test for emptiness to learn whether the
  // record exists.
  request.query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
  return client.rest(request).then([](const QJsonValue& rows) { return rowsOf(rows); });
}

// The settings rows of a record, page after page in the order of their ids: a page starts past the last id of
// the one before, so rows that come or go meanwhile move no other row out of a page.
QFuture<QList<TRow>> fetchSettingsRows(TSupabaseClient& client, const TSettingsTables& tables, const QString& id) {
  struct TPages {
    QList<TRow> rows;
    QString last;
  };
  // Shared between the repeated steps: each request reads the last id that the answer before it
  // left here.
  auto pages = std::make_shared<TPages>();
  TSupabaseClient* c = &client;
  QFuture<void> done = repeatWhileAlive(c, [c, tables, id, pages](int) {
    TRestRequest request;
    request.table = QString::fromLatin1(tables.settings);
    request.query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    request.query.addQueryItem(QString::fromLatin1(tables.ownerColumn), QStringLiteral("eq.") + id);
    // The first request has no lower bound. The later ones rely on the ascending order asked for
    // below, without which the last row would not hold the highest id.
    if (!pages->last.isEmpty()) request.query.addQueryItem(QStringLiteral("id"), QStringLiteral("gt.") + pages->last);
    request.query.addQueryItem(QStringLiteral("order"), QStringLiteral("id.asc"));
    request.query.addQueryItem(QStringLiteral("limit"), QString::number(settingsPageRows));
    return c->rest(request).then([pages](const QJsonValue& answer) {
      const QList<TRow> page = rowsOf(answer);
      // Only an empty page ends the loop, so a server that sends fewer rows than asked for loses
      // none. 2500 rows take four requests: 1000, 1000, 500 and an empty one.
      if (page.isEmpty()) return false;
      pages->rows << page;
      pages->last = page.last().value(QStringLiteral("id")).toString();
      return true;
    });
  });
  return done.then(c, [pages] { return pages->rows; });
}

// One read of the record: its header, its settings, its header again. None when there is no header; `whole` is
// false when the header changed meanwhile (a save ended during the read, its removals may have been missed).
QFuture<std::optional<TSettingsRecordRows>> fetchRecordOnce(TSupabaseClient& client, const TSettingsTables& tables,
                                                           const QString& id, bool* whole) {
  TSupabaseClient* c = &client;
  // `whole` is written by steps that run after this call returns, so its owner must live until
  // then. fetchSettingsRecord sees to that by holding its shared state in the step that follows.
  return fetchHeader(client, tables, id)
      .then(c, [c, tables, id, whole](const QList<TRow>& found) -> QFuture<std::optional<TSettingsRecordRows>> {
        *whole = true;
        // A missing header leaves `whole` true: the answer none is complete and is not tried
        // again.
        if (found.isEmpty()) return readyFuture(std::optional<TSettingsRecordRows>());
        const TRow header = found.first();
        return fetchSettingsRows(*c, tables, id)
            .then(c, [c, tables, id, header](const QList<TRow>& settings) {
              // The header is read again only after the last page has arrived, so the comparison
              // covers the whole time of reading. The pair carries the settings along to it.
              return fetchHeader(*c, tables, id).then(c, [header, settings](const QList<TRow>& again) {
                return std::pair{again, settings};
              });
            })
            .unwrap()
            .then(c, [header, whole](const std::pair<QList<TRow>, QList<TRow>>& read) {
              const auto& [again, settings] = read;
              const QString stamp = QStringLiteral("updated_at");
              *whole = !again.isEmpty() && again.first().value(stamp) == header.value(stamp);
              return std::optional<TSettingsRecordRows>(TSettingsRecordRows{header, savedSettingsRows(header, settings)});
            });
      })
      .unwrap();
}

}  // namespace

QFuture<std::optional<TSettingsRecordRows>> fetchSettingsRecord(TSupabaseClient& client, const TSettingsTables& tables,
                                                                const QString& id) {
  struct TRead {
    std::optional<TSettingsRecordRows> record;
    bool whole = false;
  };
  // Keeps the last result across the attempts, and the flag that fetchRecordOnce writes through a
  // plain pointer.
  auto read = std::make_shared<TRead>();
  TSupabaseClient* c = &client;
  QFuture<void> done = repeatWhileAlive(c, [c, tables, id, read](int attempt) -> QFuture<bool> {
    return fetchRecordOnce(*c, tables, id, &read->whole)
        .then(c, [c, read, attempt](const std::optional<TSettingsRecordRows>& record) -> QFuture<bool> {
          read->record = record;
          // Answering false ends the repetition, true starts another read. A record deleted during
          // a read counts as changed, and the next read then finds no header and ends with none.
          if (read->whole) return readyFuture(false);
          if (attempt + 1 >= settingsRecordReadAttempts)
            throw std::runtime_error("The record keeps changing while it is read; try again in a moment");
          // The wait grows with each attempt, 50 ms, then 100 ms and so on, and stays at 500 ms
          // from attempt 9 on, which gives a save under way time to finish.
          return pause(c, std::min(50 * (attempt + 1), 500)).then([] { return true; });
        })
        .unwrap();
  });
  return done.then(c, [read] { return read->record; });
}

std::optional<QJsonObject> readStoredRecord(const TSharedPrefsDataSource& preferences, const char* key) {
  const std::optional<QString> text = preferences.getString(QString::fromLatin1(key));
  if (!text) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
  // Broken JSON gives a null document and fails this test too. Valid JSON of another shape, such
  // as an array, has no parse error, so the message then carries no detail.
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
    // The flag is written after this function has returned, so the preferences must outlive the
    // returned future.
    TSharedPrefsDataSource* store = &preferences;
    const QString flag = QString::fromLatin1(flagKey);
    // The flag waits for the record: if writing the record throws, the step is skipped and the old
    // flag stays with the old record.
    return preferences.setString(QString::fromLatin1(key), text)
        .then([store, flag, isModified](bool) { return store->setBool(flag, isModified); })
        .unwrap()
        .then([](bool) {});
  });
}
