// The requirement rows staff publish and delete at the stand-in move a signed-in client's update gate both ways;
// of a row written offline and one the server stamped, the later one holds, on any device clock.
#include "features/admin/data/app_requirements.repository.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
#include "support/local_zone.h"
#include "sync/sync_fixture.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

class UpdateGateSync : public WithBackend<::testing::Test> {
 protected:
  void TearDown() override { setGlobalContainer(nullptr); }
};

TEST_F(UpdateGateSync, ADeletedRequirementLetsTheBuildGoOn) {
  const QString staff = backend->createUser("lift-staff@example.com")["access_token"].toString();
  ASSERT_TRUE(backend->grantRole("lift-staff@example.com", "admin"));
  backend->createUser("lift-user@example.com");
  QTemporaryDir folder;
  auto client = std::make_unique<TSyncClient>(folder.path(), *backend);
  await(TPowerSyncSession(*client->ds).signIn("lift-user@example.com", "password1"));
  await(client->ds->waitForInitialSync());
  AppUpdateGateNotifier gate(std::make_shared<TAppRequirementsRepository>(client->ds), "10", nullptr);
  EXPECT_EQ(await(gate.start()).kind, TAppUpdateGateState::Kind::idle);

  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QJsonObject row{{"id", id}, {"platform", kUpdatePlatform}, {"min_required_build", 20},
                        {"required_at", "2020-01-01T00:00:00Z"}, {"updated_at", "2020-01-01T00:00:00Z"}};
  ASSERT_EQ(backend->request("POST", "/rest/v1/app_requirements", QJsonDocument(row).toJson(QJsonDocument::Compact), staff).status, 201);
  ASSERT_TRUE(waitUntil([&] { return gate.state() && gate.state()->kind == TAppUpdateGateState::Kind::block; }, "the block"));

  ASSERT_EQ(backend->request("DELETE", "/rest/v1/app_requirements?id=eq." + id, {}, staff).status, 204);
  EXPECT_TRUE(waitUntil([&] { return gate.state() && gate.state()->kind == TAppUpdateGateState::Kind::idle; }, "the gate open"));
  client.reset();
}

namespace {

using TGateKind = TAppUpdateGateState::Kind;

// A staff device's gate and requirement reads over its local database.
struct TGateDevice {
  TGateDevice(const QString& folder, const TBackendProcess& backend) : client(folder, backend) {}
  TGateKind kind() { return gate.state() ? gate.state()->kind : TGateKind::idle; }
  qint64 firstRead() {
    const auto requirement = await(requirements->getRequirementFor(kUpdatePlatform));
    return requirement ? requirement->minRequiredBuild : -1;
  }

  TSyncClient client;
  std::shared_ptr<TAppRequirementsRepository> requirements = std::make_shared<TAppRequirementsRepository>(client.ds);
  AppUpdateGateNotifier gate{requirements, "10", nullptr};
};

// Waits until the device's clock has passed the moment a row was stamped with, so the next stamp is later.
void gateAfter(const QString& stamp) {
  const QDateTime written = QDateTime::fromString(stamp, Qt::ISODateWithMs);
  ASSERT_TRUE(written.isValid()) << stamp.toStdString();
  ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > written; }, "a later moment"));
}

}  // namespace

// An offline block, then the "App Requirement" dialog's row that the server stamps later: the dialog's row holds
// (east of UTC a device's own clock wrote later texts). The other way round, a block written offline after the
// server's row holds (west of UTC it wrote earlier texts). Both on the first read and on the gate's watch.
TEST_F(UpdateGateSync, TheLaterOfAnOfflineRowAndAServerRowHolds) {
  backend->createUser("offline-staff@example.com");
  ASSERT_TRUE(backend->grantRole("offline-staff@example.com", "admin"));
  QTemporaryDir folder;
  // The device signs in once; every later start restores its session from the folder and connects again.
  const auto start = [&](bool signIn) {
    auto device = std::make_unique<TGateDevice>(folder.path(), *backend);
    if (signIn) await(TPowerSyncSession(*device->client.ds).signIn("offline-staff@example.com", "password1"));
    await(device->client.ds->waitForInitialSync());
    await(device->gate.start());
    return device;
  };
  auto device = start(true);
  const QVariantMap block{{"platform", kUpdatePlatform}, {"min_required_build", 20}, {"required_at", "2020-01-01T00:00:00.000Z"}};
  const auto dialogRow = [&] {
    TAppRequirementsAdminRepository dialog(device->client.supabase);
    return await(dialog.create(TAppRequirementsAdminRepository::buildRecord(kUpdatePlatform, "1", "", ""))).value("updated_at").toString();
  };
  const auto offlineRow = [&] {
    return await(device->client.ds->createRow("app_requirements", block)).value("updated_at").toString();
  };
  const auto reconnect = [&] {
    device.reset();
    device = start(false);
    ASSERT_TRUE(waitUntil([&] { return await(device->client.ds->database()->pendingUploadCount()) == 0; }, "the upload"));
  };

  {
    SCOPED_TRACE("an offline block, then a newer row from the server");
    const TLocalZone east("Asia/Kolkata");
    await(device->client.ds->database()->disconnect());
    const QString offline = offlineRow();
    ASSERT_TRUE(waitUntil([&] { return device->kind() == TGateKind::block; }, "the offline block"));
    gateAfter(offline);
    const QString server = dialogRow();
    ASSERT_TRUE(server.endsWith('Z')) << server.toStdString();
    reconnect();
    EXPECT_TRUE(waitUntil([&] { return device->kind() == TGateKind::idle; }, "the server's newer row open"));
    EXPECT_EQ(device->firstRead(), 1);
  }
  {
    SCOPED_TRACE("a row from the server, then a newer offline block");
    const TLocalZone west("America/New_York");
    gateAfter(dialogRow());
    ASSERT_TRUE(waitUntil([&] { return device->firstRead() == 1 && device->kind() == TGateKind::idle; }, "the server's row"));
    await(device->client.ds->database()->disconnect());
    offlineRow();
    EXPECT_TRUE(waitUntil([&] { return device->kind() == TGateKind::block; }, "the newer offline block"));
    EXPECT_EQ(device->firstRead(), 20);
    reconnect();
    EXPECT_TRUE(waitUntil([&] { return device->kind() == TGateKind::block; }, "the block after the upload"));
    EXPECT_EQ(device->firstRead(), 20);
  }
  device.reset();
}
