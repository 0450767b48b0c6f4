// The update gate: its decision per requirement, and the notifier over the local database's rows.
#include <gtest/gtest.h>

#include "core/update_gate/version_ok.notifier.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

using Kind = TAppUpdateGateState::Kind;

// The clock of every decision in these tests. Deadlines in the rows are fixed dates before or
// after this moment, so the results do not depend on the day the tests run.
const QDateTime kGateNow = QDateTime::fromString("2026-06-01T12:00:00.000Z", Qt::ISODateWithMs);

TEST(UpdateGateDecision, FollowsTheRequirementTheBuildAndTheDeadline) {
  // All four ask for build 100 and differ in the deadline alone, so a different result for the
  // same build comes from the deadline.
  const TAppRequirement noDeadline{100, std::nullopt};
  const TAppRequirement later{100, kGateNow.addSecs(60)};
  const TAppRequirement exactlyNow{100, kGateNow};
  const TAppRequirement earlier{100, kGateNow.addDays(-1)};
  struct Case {
    const char* name;
    std::optional<TAppRequirement> requirement;
    std::optional<qint64> build;
    Kind kind;
  };
  // Builds 100 and 101 meet the minimum of 100 and stay idle even past the deadline. Build 99
  // prompts while the deadline is ahead or absent, and blocks from the very moment it is reached:
  // a deadline equal to now already counts as past. A missing row or an unreadable build number
  // leaves the gate idle.
  const Case cases[] = {
      {"no row", std::nullopt, 5, Kind::idle},
      {"build not a number", earlier, std::nullopt, Kind::idle},
      {"build equal to the minimum", earlier, 100, Kind::idle},
      {"build above the minimum", earlier, 101, Kind::idle},
      {"no minimum", TAppRequirement{0, earlier.deadline}, 1, Kind::idle},
      {"below, no deadline", noDeadline, 99, Kind::prompt},
      {"below, deadline ahead", later, 99, Kind::prompt},
      {"below, deadline now", exactlyNow, 99, Kind::block},
      {"below, deadline past", earlier, 99, Kind::block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAppUpdateGateState state = evaluateAppUpdateGate(c.requirement, c.build, kGateNow);
    EXPECT_EQ(state.kind, c.kind);
    // The idle cases include "no row", where there is no requirement to dereference.
    if (c.kind != Kind::idle) EXPECT_EQ(state.deadline, c.requirement->deadline);
  }
  // The whole text has to be a number: "12a" gives no value, not 12.
  EXPECT_EQ(parseBuildNumber("12a"), std::nullopt);
  EXPECT_EQ(parseBuildNumber("42"), 42);
}

TEST(UpdateGateDecision, RowsReadAsTheGateExpects) {
  // A null minimum reads as 0 and an empty date as no deadline. By the "no minimum" case above,
  // such a row leaves the gate idle.
  const TAppRequirement blank = TAppRequirement::fromRow(
      {{"min_required_build", QVariant()}, {"required_at", ""}, {"recommended_build", QVariant()}});
  EXPECT_EQ(blank.minRequiredBuild, 0);
  EXPECT_FALSE(blank.deadline);
  // A date that cannot be read counts as no deadline, so such a row can prompt but not block.
  EXPECT_FALSE(TAppRequirement::fromRow({{"min_required_build", 3}, {"required_at", "soon"}}).deadline);
  // 14:00 at +02:00 is 12:00 UTC, the same instant as kGateNow; QDateTime compares instants, not
  // the written offsets.
  const auto zoned = TAppRequirement::fromRow({{"min_required_build", 3}, {"required_at", "2026-06-01T14:00:00+02:00"}});
  EXPECT_EQ(zoned.deadline, kGateNow);
  // Numbers are stricter than dates: text or a fraction in a build column throws. The "twenty"
  // rows further down are malformed in this way.
  EXPECT_THROW(TAppRequirement::fromRow({{"min_required_build", "ten"}}), std::exception);
  EXPECT_THROW(TAppRequirement::fromRow({{"min_required_build", 1}, {"recommended_build", 1.5}}), std::exception);

  // A release row without usable values still gives an object: version "0.0.0", build 0 and the
  // epoch as its date.
  const TAppVersionInfo version = TAppVersionInfo::fromRow({{"version", QVariant()}, {"released_at", "never"}});
  EXPECT_EQ(version.version, "0.0.0");
  EXPECT_EQ(version.buildNumber, 0);
  EXPECT_EQ(version.releasedAt.toSecsSinceEpoch(), 0);
}

// Gives each test its own services, requirements repository and version status. The status starts
// as waiting, so a test can see the gate move it to ok or to blocked.
class UpdateGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services = buildLocalServices(plainLocalServices());
    db = services.powerSync;
    requirements = std::make_shared<TAppRequirementsRepository>(db);
    versionOk = std::make_shared<VersionOkNotifier>(TVersionOkState{TVersionOkStatus::waiting});
  }

  // The platform's row changes in one statement: the gate's watch must never see the platform without a row
  // in between (a delete and an insert would open the gate for a moment).
  void setRequirement(const QVariant& minBuild, const QVariant& requiredAt, const QString& platform = kUpdatePlatform) {
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The first call for a platform inserts its row, and later calls update that same row. The
    // list knows the rows written through this helper, not those a test inserts by itself.
    if (m_requirementPlatforms.contains(platform)) {
      await(db->execute("UPDATE app_requirements SET min_required_build = ?, required_at = ?, updated_at = ? "
                        "WHERE platform = ?",
                        {minBuild, requiredAt, now, platform}));
      return;
    }
    m_requirementPlatforms << platform;
    await(db->execute("INSERT INTO app_requirements (id, platform, min_required_build, required_at, updated_at) "
                      "VALUES (?, ?, ?, ?, ?)",
                      {QUuid::createUuid().toString(QUuid::WithoutBraces), platform, minBuild, requiredAt, now}));
  }

  // Every gate made here shares versionOk and the fixed clock. It decides nothing until the test
  // calls start().
  std::unique_ptr<AppUpdateGateNotifier> gate(const QString& build) {
    return std::make_unique<AppUpdateGateNotifier>(requirements, build, versionOk, [] { return kGateNow; });
  }

  // Declared first, so it exists before SetUp() builds the services and is destroyed after them.
  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<TAppRequirementsRepository> requirements;
  std::shared_ptr<VersionOkNotifier> versionOk;
  QStringList m_requirementPlatforms;
};

TEST_F(UpdateGateTest, TheNewestRequirementOfThePlatformHolds) {
  // The newest row, with build 500, goes in second, so neither the first nor the last insertion
  // would give the expected answer.
  for (const auto& [build, updated] : {std::pair{5, "2025-02-01T00:00:00.000Z"}, std::pair{500, "2025-03-01T00:00:00.000Z"},
                                       std::pair{50, "2025-01-01T00:00:00.000Z"}}) {
    await(db->execute("INSERT INTO app_requirements (id, platform, min_required_build, updated_at) VALUES (?, 'windows', ?, ?)",
                      {QUuid::createUuid().toString(QUuid::WithoutBraces), build, QString::fromLatin1(updated)}));
  }
  const auto requirement = await(requirements->getRequirementFor("windows"));
  ASSERT_TRUE(requirement);
  EXPECT_EQ(requirement->minRequiredBuild, 500);
}

TEST_F(UpdateGateTest, TheRowsOfThePlatformTheProgramRunsOnApplyAndNoOthers) {
#if defined(Q_OS_LINUX)
  EXPECT_EQ(kUpdatePlatform, "linux");
#endif
  // Picks a platform that is certainly not the running one, so this row must not count.
  setRequirement(500, QVariant(), kUpdatePlatform == "windows" ? "linux" : "windows");
  // The temporary notifier lives until the end of the full expression, so it is still there while
  // await() runs.
  EXPECT_EQ(await(gate("10")->start()).kind, Kind::idle);
  // Now the running platform has a row too. Its deadline in 2020 lies before kGateNow and build 10
  // is below 500, hence the block.
  setRequirement(500, "2020-01-01T00:00:00.000Z");
  EXPECT_EQ(await(gate("10")->start()).kind, Kind::block);
}

TEST_F(UpdateGateTest, WithoutARowTheGateOpens) {
  setRequirement(500, QVariant(), "android");  // another platform's row
  auto notifier = gate("10");
  // Before start() there is no state at all, which is different from idle.
  EXPECT_FALSE(notifier->state());
  EXPECT_EQ(await(notifier->start()).kind, Kind::idle);
  EXPECT_EQ(notifier->state()->kind, Kind::idle);
  EXPECT_TRUE(versionOk->state().isOk());
}

TEST_F(UpdateGateTest, ChangesOfTheRowMoveTheGateAndAMalformedRowIsSkipped) {
  // Build 10 is below 20 and July is still ahead of the fixed clock, so this prompts. A prompt
  // leaves the version status ok; the block further down changes it.
  setRequirement(20, "2026-07-01T00:00:00.000Z");
  auto notifier = gate("10");
  EXPECT_EQ(await(notifier->start()), TAppUpdateGateState::prompt(QDateTime::fromString("2026-07-01T00:00:00.000Z", Qt::ISODateWithMs)));
  EXPECT_TRUE(versionOk->state().isOk());

  // Moving the deadline to May puts it in the past. No second start() is called: the running gate
  // has to notice the changed row by itself.
  setRequirement(20, "2026-05-01T00:00:00.000Z");
  ASSERT_TRUE(waitUntil([&] { return notifier->state()->kind == Kind::block; }));
  EXPECT_EQ(versionOk->state().status, TVersionOkStatus::blocked);

  {
    // The log line shows that the gate has seen the bad row. Without waiting for it, the check for
    // a kept state could pass before the row was even read.
    TLogCapture log;
    setRequirement("twenty", QVariant());
    ASSERT_TRUE(waitUntil([&] { return log.contains("AppUpdateGate skipped a malformed app_requirements row"); }, "the skipped row"));
    drainEvents();
  }
  EXPECT_EQ(notifier->state()->kind, Kind::block);  // kept

  // The minimum now equals build 10, so the gate opens although the deadline stays in the past.
  setRequirement(10, "2026-05-01T00:00:00.000Z");
  ASSERT_TRUE(waitUntil([&] { return notifier->state()->kind == Kind::idle; }));
  EXPECT_TRUE(versionOk->state().isOk());
}

TEST_F(UpdateGateTest, AMalformedRowAtStartOpensTheGate) {
  // There is no earlier state to keep at the start, so the gate opens here, while a running gate
  // keeps its last decision.
  setRequirement("twenty", "2026-05-01T00:00:00.000Z");
  auto notifier = gate("10");
  EXPECT_EQ(await(notifier->start()).kind, Kind::idle);
  EXPECT_TRUE(versionOk->state().isOk());
}

TEST_F(UpdateGateTest, TheNewestReleaseIsRead) {
  TAppVersionsRepository versions(db);
  // An empty table gives no value rather than a release with default fields.
  EXPECT_FALSE(await(versions.getLatestVersionFor("windows")));
  // Build 9 has the latest date and goes in second, so the order of insertion cannot produce it.
  // Its version text becomes "1.9".
  for (const auto& [build, released] : {std::pair{7, "2026-01-01T00:00:00.000Z"}, {9, "2026-03-01T00:00:00.000Z"}, {8, "2026-02-01T00:00:00.000Z"}})
    await(db->execute("INSERT INTO app_versions (id, platform, version, build_number, released_at) VALUES (?, 'windows', ?, ?, ?)",
                      {QUuid::createUuid().toString(QUuid::WithoutBraces), QString("1.%1").arg(build), build, released}));
  const auto latest = await(versions.getLatestVersionFor("windows"));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->buildNumber, 9);
  EXPECT_EQ(latest->version, "1.9");
}

}  // namespace
