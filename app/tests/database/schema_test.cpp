// The tables, their twins and the names each mode gives them.
#include "data/database/database.schema.h"
#include "support/test_support.h"

namespace {

// Keeps the declared order, so a comparison with a list checks the sequence of the columns as well
// as their names.
QStringList columnNames(const TSchemaTable& t) {
  QStringList names;
  for (const auto& c : t.columns) names << c.name;
  return names;
}

// The 38 entries are 19 synced twins followed by the 19 local ones in the same order, so schema[i]
// and schema[19 + i] both belong to tables()[i]. A table added to the list changes the counts here
// and the fixed indexes used in the next test.
TEST(DataBaseSchema, EachModeHasBothTwinsOfEveryTableInOrder) {
  for (const bool synced : {false, true}) {
    const QList<TSchemaTable> schema = TDataBaseSchema::makeSchema(synced);
    ASSERT_EQ(schema.size(), 38);
    for (int i = 0; i < 19; ++i) {
      const QString name = TDataBaseSchema::tables()[i].name;
      EXPECT_EQ(schema[i].storageName, name);
      EXPECT_FALSE(schema[i].localOnly);
      // The mode changes only the view names, not the storage names. With synced true,
      // "horoscopes" is the view of the synced twin and "inactive_local_horoscopes" that of the
      // local one; with false, the plain name moves to the local twin.
      EXPECT_EQ(schema[i].viewName, synced ? name : "inactive_synced_" + name);
      EXPECT_EQ(schema[19 + i].storageName, "local_" + name);
      EXPECT_TRUE(schema[19 + i].localOnly);
      EXPECT_EQ(schema[19 + i].viewName, synced ? "inactive_local_" + name : name);
      // The local twin has as many columns as the table declares; the synced twin may have fewer,
      // so its count is not compared here.
      EXPECT_EQ(schema[19 + i].columns.size(), TDataBaseSchema::tables()[i].columns.size());
    }
    EXPECT_EQ(schema.first().name, "horoscopes");
    EXPECT_EQ(schema[18].name, "app_requirements");
  }
}

TEST(DataBaseSchema, SyncedTwinsHoldNoPlaintext) {
  const QList<TSchemaTable> schema = TDataBaseSchema::makeSchema(true);
  // The full list is compared, so a new plaintext column on the synced side fails here. "id" is
  // absent because the column list does not carry it, although checkColumns accepts it below.
  EXPECT_EQ(columnNames(schema[0]),
            (QStringList{"user_id", "created_at", "updated_at", "name_enc", "last_name_enc", "description_enc",
                         "time_stamp_enc", "time_unknown_enc", "location_enc", "location_unknown_enc", "timezone_enc",
                         "latitude_enc", "longitude_enc"}));
  EXPECT_FALSE(columnNames(schema[12]).contains("title"));    // chats
  EXPECT_FALSE(columnNames(schema[13]).contains("content"));  // messages
  EXPECT_TRUE(columnNames(schema[19 + 12]).contains("title"));
  // A table without private columns has nothing to leave out, so both twins have equal lists.
  EXPECT_EQ(columnNames(schema[4]), columnNames(schema[19 + 4]));  // no private columns elsewhere
}

// A plain name follows the mode, while an "inactive_" name exists only for the twin not in use:
// "inactive_local_horoscopes" resolves when synced is true and is refused when it is false.
// Storage names, another letter case and SQLite's own tables are refused, so callers reach only
// what the mode shows.
TEST(DataBaseSchema, VisibleNamesResolveToTheirTwinOrAreRefused) {
  const struct {
    const char* name;
    bool synced;
    const char* storage;  // nullptr: refused
  } cases[] = {
      {"horoscopes", false, "local_horoscopes"},
      {"horoscopes", true, "horoscopes"},
      {"inactive_local_horoscopes", true, "local_horoscopes"},
      {"inactive_synced_horoscopes", false, "horoscopes"},
      {"inactive_local_horoscopes", false, nullptr},
      {"inactive_synced_horoscopes", true, nullptr},
      {"local_horoscopes", false, nullptr},
      {"ps_data__local_horoscopes", false, nullptr},
      {"Horoscopes", false, nullptr},
      {"sqlite_master", true, nullptr},
  };
  for (const auto& c : cases) {
    if (c.storage) {
      EXPECT_EQ(TDataBaseSchema::visibleTable(c.name, c.synced).storageName, c.storage) << c.name;
    } else {
      EXPECT_THROW(TDataBaseSchema::visibleTable(c.name, c.synced), TSchemaNameError) << c.name;
    }
  }
  // In synced mode the plain name means the twin without plaintext, so "name" is refused here, yet
  // passes for the local twin below.
  const TSchemaTable account = TDataBaseSchema::visibleTable("horoscopes", true);
  EXPECT_NO_THROW(TDataBaseSchema::checkColumns(account, {"id", "user_id", "name_enc"}));
  EXPECT_THROW(TDataBaseSchema::checkColumns(account, {"name"}), TSchemaNameError);
  EXPECT_NO_THROW(TDataBaseSchema::checkColumns(TDataBaseSchema::visibleTable("horoscopes", false), {"name"}));
}

}  // namespace
