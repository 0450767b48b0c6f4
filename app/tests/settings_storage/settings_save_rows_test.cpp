// A saved record's rows at the backend as uploads from several devices leave them, and as readers take them:
// the save's writes, the header kept from going back to an older stamp, and the record read from the rows.
#include "data/database/row_stamps.h"
#include "features/settings/data/settings_store.h"
#include "support/test_support.h"

namespace {

const QString kId = QStringLiteral("2d7c1b8e-0f43-4a55-9a59-3e7b6f1d9c01");
const QString kSun = QStringLiteral("orb|sun|radix|conjunction"), kMoon = QStringLiteral("orb|moon|radix|conjunction"),
              kMars = QStringLiteral("orb|mars|radix|conjunction");

// One record's rows at the backend, written as the upload sends a save's writes in their order.
struct TBackendRecord {
  TRow header;
  QMap<QString, TRow> settings;  // by row id

  // Whole: every write; else up to and with the header (the upload failed before the removals).
  void upload(const QList<TRowWrite>& writes, bool whole = true) {
    for (const TRowWrite& write : writes) {
      TRow row = write.row;
      row.insert(QStringLiteral("updated_at"), write.stamp);
      if (write.kind == TRowWrite::Kind::create) {
        settings.insert(row.value(QStringLiteral("id")).toString(), row);  // a replay writes it again
      } else if (write.kind == TRowWrite::Kind::upsert) {
        if (stampAdvances(header.value(QStringLiteral("updated_at")).toString(), write.stamp))
          for (auto it = row.cbegin(); it != row.cend(); ++it) header.insert(it.key(), it.value());
        if (!whole) return;
      } else if (write.kind == TRowWrite::Kind::remove) {
        settings.remove(write.id);
      }
    }
  }
  // The record as readers take it: key -> value.
  QMap<QString, QString> read() const {
    QMap<QString, QString> out;
    for (const TRow& row : savedSettingsRows(header, settings.values()))
      out.insert(row.value(QStringLiteral("setting_key")).toString(), row.value(QStringLiteral("setting_value")).toString());
    return out;
  }
};

// A device with its copy of the backend's rows, as its last sync left them.
struct TDevice {
  TBackendRecord seen;
  QList<TRowWrite> pending;  // the last save, until its upload went through

  void sync(const TBackendRecord& backend) { seen = backend; }
  // Saves the record as the device reads it, with the changes.
  void save(const QMap<QString, QString>& changes, const QString& stamp) {
    QMap<QString, QString> values = seen.read();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) values.insert(it.key(), it.value());
    TSettingsData data;
    for (auto it = values.cbegin(); it != values.cend(); ++it) data.insert(it.key(), it.value());
    pending = settingsRecordWrites(configurationTables, {{QStringLiteral("id"), kId}, {QStringLiteral("name"), QStringLiteral("Mine")}},
                                   QStringLiteral("user"), data, seen.header, seen.settings.values(), stamp);
  }
};

// A record as an older client writes it: its stamps are local times without a zone.
TBackendRecord olderClientsRecord(const QString& stamp) {
  TBackendRecord record;
  record.header = {{QStringLiteral("id"), kId}, {QStringLiteral("name"), QStringLiteral("Mine")}, {QStringLiteral("updated_at"), stamp}};
  int n = 0;
  for (const QString& key : {kSun, kMoon, kMars}) {
    const QString id = QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(++n);
    record.settings.insert(id, {{QStringLiteral("id"), id}, {QStringLiteral("configuration_id"), kId},
                                {QStringLiteral("setting_key"), key}, {QStringLiteral("setting_value"), QStringLiteral("10.0")},
                                {QStringLiteral("updated_at"), stamp}});
  }
  return record;
}

enum class TStep { aSaves, bSaves, aUploadsToHeader, aUploads, bUploads, aSyncs, bSyncs };

struct TSaveCase {
  const char* name;
  QString bStamp;  // B's save's
  QList<TStep> steps;
  QMap<QString, QString> expected;
  QString stamp;  // the record's at the end
};

}  // namespace

// The record is first written by an older client, a day before: its stamps are local times without a zone.
// A sets the Sun to 9 and Mars to 3 at 10:00, B sets the Sun to 7 an hour later (each over what it last synced).
TEST(SettingsSaveRows, TheRecordReadsAsItsNewestSaveAfterEveryOrderOfUploads) {
  using enum TStep;
  const QString first = QStringLiteral("2026-02-28T08:00:00.000");
  const QString aStamp = QStringLiteral("2026-03-01T10:00:00.000Z"), bStamp = QStringLiteral("2026-03-01T11:00:00.000Z");
  // An older client's save a day after A's, whatever this machine's zone.
  const QString olderClients = QStringLiteral("2026-03-02T12:00:00.000");
  const QMap<QString, QString> asA{{kSun, "9.0"}, {kMoon, "10.0"}, {kMars, "3.0"}};
  const QMap<QString, QString> asB{{kSun, "7.0"}, {kMoon, "10.0"}, {kMars, "3.0"}};
  const QList<TSaveCase> cases{
      {"two devices saving in turn", bStamp, {aSyncs, aSaves, aUploads, bSyncs, bSaves, bUploads}, asB, bStamp},
      {"A's upload replayed after failing past its header", bStamp,
       {aSyncs, aSaves, aUploadsToHeader, bSyncs, bSaves, bUploads, aUploads}, asB, bStamp},
      {"a replay with nothing newer in between", bStamp, {aSyncs, aSaves, aUploadsToHeader, aUploads}, asA, aStamp},
      {"A's upload arriving after B's newer save", bStamp, {aSyncs, bSyncs, aSaves, bSaves, bUploads, aUploads},
       {{kSun, "7.0"}, {kMoon, "10.0"}, {kMars, "3.0"}}, bStamp},
      {"A's upload arriving after an older client's newer save", olderClients,
       {aSyncs, bSyncs, aSaves, bSaves, bUploads, aUploads}, {{kSun, "7.0"}, {kMoon, "10.0"}, {kMars, "3.0"}}, olderClients},
  };
  for (const TSaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBackendRecord backend = olderClientsRecord(first);
    TDevice a, b;
    for (const TStep step : c.steps) {
      switch (step) {
        case aSaves: a.save({{kSun, "9.0"}, {kMars, "3.0"}}, aStamp); break;
        case bSaves: b.save({{kSun, "7.0"}}, c.bStamp); break;
        case aUploadsToHeader: backend.upload(a.pending, false); break;
        case aUploads: backend.upload(a.pending); break;
        case bUploads: backend.upload(b.pending); break;
        case aSyncs: a.sync(backend); break;
        case bSyncs: b.sync(backend); break;
      }
    }
    EXPECT_EQ(backend.read(), c.expected);
    EXPECT_EQ(backend.header.value(QStringLiteral("updated_at")).toString(), c.stamp) << "the record's stamp";
  }
}
