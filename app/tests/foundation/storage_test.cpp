/*
 * Exercises the preferences store and the secret storage, mostly on real files inside a temporary
 * data folder. The restart tests write through one data source, let it go out of scope and read
 * the same path through a second one, so only what reached the disk can come back. Preference
 * reads answer at once, while writes and the secret operations return futures that the tests wait
 * for. In both stores a failing read is logged and answers a default or nothing, whereas a failing
 * write reaches the caller as an exception.
 */
#include "core/secure_storage/secure_storage.data_source.h"
#include "core/secure_storage/secure_store.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "support/test_support.h"
#include "core/utils/async.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

// Replaces the folder by a plain file of the same name, so that every later write into it fails.
void breakWrites(const QString& folder) {
  // The folder has to be gone before a file can take its name. Nothing can be created beneath a
  // plain file, whatever rights the user running the tests has, which permission bits would not
  // ensure for root.
  QDir(folder).removeRecursively();
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
}

// The folder name prefs must match the one handed to breakWrites, or that helper would block a
// folder the store does not use.
QString prefsPath(const TTempDataDir& dir) { return dir.path() + "/prefs/shared_preferences.json"; }

TEST(SharedPreferences, TypedValuesSurviveARestart) {
  TTempDataDir dir;
  {
    // Lives only in this block, so the second store below has to load everything from the file.
    TSharedPrefsDataSource prefs(prefsPath(dir));
    waitFor(prefs.initialize());
    EXPECT_TRUE(waitFor(prefs.setString("s", "text")).result());
    waitFor(prefs.setBool("b", false));
    // This is 2^53 + 1, the first whole number a double cannot hold. Stored through a double it
    // would come back as 9007199254740992.
    waitFor(prefs.setInt("i", 9007199254740993LL));
    waitFor(prefs.setDouble("d", 425.0));
    // The repeated "a" shows that the list keeps its order and its duplicates.
    waitFor(prefs.setStringList("l", {"a", "b", "a"}));
    waitFor(prefs.setString("gone", "x"));
    waitFor(prefs.remove("gone"));
  }
  TSharedPrefsDataSource prefs(prefsPath(dir));
  waitFor(prefs.initialize());
  // Starts after loading, so the final check concerns the reads alone.
  TLogCapture log;
  EXPECT_EQ(prefs.getString("s"), "text");
  // A stored false must stay distinct from an absent key, which answers nullopt.
  EXPECT_EQ(prefs.getBool("b"), false);
  EXPECT_EQ(prefs.getInt("i"), 9007199254740993LL);
  EXPECT_EQ(prefs.getDouble("d"), 425.0);  // a whole real stays a real
  EXPECT_EQ(prefs.getStringList("l"), (QStringList{"a", "b", "a"}));
  EXPECT_EQ(prefs.getString("gone"), std::nullopt);
  // Missing keys answer the default without logging.
  EXPECT_EQ(prefs.getString("missing", QString("fallback")), "fallback");
  EXPECT_EQ(prefs.getStringList("missing", {"x"}), QStringList{"x"});
  EXPECT_TRUE(log.entries().empty());
}

TEST(SharedPreferences, ReadsOfAnotherTypeLogTwoLinesAndAnswerTheDefault) {
  TTempDataDir dir;
  TSharedPrefsDataSource prefs(prefsPath(dir));
  waitFor(prefs.initialize());
  waitFor(prefs.setString("text", "yes"));
  // Stored as an int on purpose: getDouble must refuse it rather than turn 425 into 425.0.
  waitFor(prefs.setInt("whole", 425));
  struct Case {
    // The getters return different types, so each case compares inside its own function and hands
    // back only a bool.
    std::function<bool()> readAnswersDefault;
    QString firstLine;
  };
  const std::vector<Case> cases = {
      {[&] { return prefs.getBool("text") == std::nullopt; }, "Could not get bool from shared preferences: text"},
      {[&] { return prefs.getInt("text") == std::nullopt; }, "Could not get int from shared preferences: text"},
      {[&] { return prefs.getDouble("whole") == std::nullopt; }, "Could not get double from shared preferences: whole"},
      {[&] { return prefs.getString("whole", QString("d")) == "d"; }, "Could not get string from shared preferences: whole"},
      {[&] { return prefs.getStringList("text", {"d"}) == QStringList{"d"}; },
       "Could not get string list from shared preferences: text"},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so exactly two lines are due: what could not be read, then why.
    TLogCapture log;
    EXPECT_TRUE(c.readAnswersDefault()) << c.firstLine.toStdString();
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "data|ERROR|" + c.firstLine);
    // Only the start is compared, because the rest depends on the stored type.
    EXPECT_TRUE(lines[1].startsWith("data|ERROR|The stored value is a "));
  }
}

TEST(SharedPreferences, UninitialisedStoreFailsReadsSoftlyAndWritesHard) {
  TTempDataDir dir;
  TSharedPrefsDataSource prefs(prefsPath(dir));
  // initialize() is left out on purpose; the calls below meet a store that has loaded nothing.
  TLogCapture log;
  EXPECT_EQ(prefs.getBool("k"), std::nullopt);
  EXPECT_EQ(log.lines(), (QStringList{"data|ERROR|Could not get bool from shared preferences: k",
                                      "data|ERROR|The preferences store is not initialised"}));
  // The failure travels inside the future, and QFuture::waitForFinished() throws it again here.
  EXPECT_THROW(waitFor(prefs.setBool("k", true)).waitForFinished(), std::runtime_error);
}

TEST(SharedPreferences, AFailedWriteReachesTheCallerAndChangesNothing) {
  TTempDataDir dir;
  TSharedPrefsDataSource prefs(prefsPath(dir));
  waitFor(prefs.initialize());
  // Written while the folder still works, so there is an old value that the failed calls could
  // damage.
  waitFor(prefs.setString("k", "old"));
  breakWrites(dir.path() + "/prefs");
  EXPECT_THROW(waitFor(prefs.setString("k", "new")).waitForFinished(), std::runtime_error);
  EXPECT_THROW(waitFor(prefs.remove("k")).waitForFinished(), std::runtime_error);
  // Neither "new" nor absent: the value in memory may change only once the file has been written,
  // otherwise it would differ from what a restart loads.
  EXPECT_EQ(prefs.getString("k"), "old");
}

TEST(SharedPreferences, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  TTempDataDir dir;
  QDir().mkpath(dir.path() + "/prefs");
  QFile file(prefsPath(dir));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // JSON that breaks off inside the nested object, so the parser cannot accept it.
  file.write("{\"themeMode\": {\"type\": \"int\", \"val");
  file.close();
  TSharedPrefsDataSource prefs(prefsPath(dir));
  TLogCapture log;
  // A damaged file must not keep the program from starting, so loading succeeds with no values and
  // the old content stays available under the .corrupt name.
  EXPECT_NO_THROW(waitFor(prefs.initialize()).waitForFinished());
  EXPECT_EQ(prefs.getInt("themeMode"), std::nullopt);
  EXPECT_TRUE(QFile::exists(prefsPath(dir) + ".corrupt"));
  EXPECT_TRUE(log.contains("Preferences file could not be read and was kept as "));
  // The store has to be writable again after the damaged file was put aside.
  waitFor(prefs.setInt("themeMode", 2));
  EXPECT_EQ(prefs.getInt("themeMode"), 2);
}

// A store that fails every operation, like a secret service that went away.
class TBrokenSecureStore : public TSecureStore {
 public:
  QString name() const override { return "broken"; }
  QFuture<std::optional<QString>> read(const QString&) override {
    return failedFuture<std::optional<QString>>(std::runtime_error("locked"));
  }
  QFuture<void> write(const QString&, const QString&) override { return failedFuture<void>(std::runtime_error("locked")); }
  // Throws before a future exists, unlike read and write. The data source has to catch both kinds
  // of failure, or the two lines expected for delete would be missing from the log.
  QFuture<void> remove(const QString&) override { throw std::runtime_error("locked"); }
};

TEST(SecureStorage, FileStoreKeepsSecretsPrivateAndAcrossRestarts) {
  TTempDataDir dir;
  const QString path = dir.path() + "/secure_storage.json";
  {
    TSecureStorageDataSource storage(std::make_shared<TFileSecureStore>(path));
    waitFor(storage.initialize());
    waitFor(storage.write("local_device_id", "device-1"));
    waitFor(storage.write("local_encryption_key_v1", "key-bytes"));
    // Overwrites the first value; the read after the restart must give device-2.
    waitFor(storage.write("local_device_id", "device-2"));
    waitFor(storage.delete_("local_encryption_key_v1"));
    waitFor(storage.delete_("never_written"));
  }
  struct stat info {};
  // An assertion, because info is only filled in when stat succeeds. encodeName turns the path
  // into the bytes the file system call expects.
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
  // The mask drops the file type bits: a regular file with mode 0100600 leaves 0600, read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Works without initialize(), because the store is handed to the constructor.
  TSecureStorageDataSource storage(std::make_shared<TFileSecureStore>(path));
  TLogCapture log;
  EXPECT_EQ(waitFor(storage.read("local_device_id")).result(), "device-2");
  EXPECT_EQ(waitFor(storage.read("local_encryption_key_v1")).result(), std::nullopt);
  EXPECT_TRUE(log.entries().empty());  // a missing key is not a failure
}

TEST(SecureStorage, FailuresAreLoggedReadsAnswerAbsentAndWritesFail) {
  TSecureStorageDataSource storage(std::make_shared<TBrokenSecureStore>());
  TLogCapture log;
  EXPECT_EQ(waitFor(storage.read("local_device_id")).result(), std::nullopt);
  EXPECT_THROW(waitFor(storage.write("local_device_id", "x")).waitForFinished(), std::runtime_error);
  EXPECT_THROW(waitFor(storage.delete_("local_device_id")).waitForFinished(), std::runtime_error);
  // Each failure gives two lines, the operation with its key and then the reason. Comparing the
  // whole list also shows that the value "x" passed to write is not logged.
  EXPECT_EQ(log.lines(), (QStringList{"data|WARN|SecureStorage read failed: local_device_id", "data|WARN|locked",
                                      "data|WARN|SecureStorage write failed: local_device_id", "data|WARN|locked",
                                      "data|WARN|SecureStorage delete failed: local_device_id", "data|WARN|locked"}));

  // Here no store was handed over and initialize() was not called, so there is nothing to ask: the
  // read answers absent and the write fails.
  TSecureStorageDataSource uninitialised;
  EXPECT_EQ(waitFor(uninitialised.read("k")).result(), std::nullopt);
  EXPECT_THROW(waitFor(uninitialised.write("k", "v")).waitForFinished(), std::runtime_error);
}

TEST(SecureStorage, AnOwnDataFolderKeepsItsSecretsInItsPrivateFile) {
  TTempDataDir dir;
  // Neither a store nor the folder is passed in; initialize() has to find the temporary data
  // folder by itself and choose the file store there.
  TSecureStorageDataSource storage;
  waitFor(storage.initialize());
  EXPECT_EQ(storage.storeName(), "file " + dir.path() + "/secure_storage.json");
  waitFor(storage.write("k", "v"));
  EXPECT_TRUE(QFile::exists(dir.path() + "/secure_storage.json"));
}

TEST(SecureStorage, ADamagedFileIsKeptAsideAndWritesGoOn) {
  TTempDataDir dir;
  const QString path = dir.path() + "/secure_storage.json";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not json");
  file.close();
  TSecureStorageDataSource storage(std::make_shared<TFileSecureStore>(path));
  // The read itself comes upon the damaged file, answers absent and leaves it behind under the
  // .corrupt name.
  EXPECT_EQ(waitFor(storage.read("k")).result(), std::nullopt);
  EXPECT_TRUE(QFile::exists(path + ".corrupt"));
  // Goes to a new file, so one damaged file does not block later secrets.
  waitFor(storage.write("k", "v"));
  EXPECT_EQ(waitFor(storage.read("k")).result(), "v");
}

}  // namespace
