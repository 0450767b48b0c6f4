// The requirement rows staff publish and delete at the stand-in move a signed-in client's update gate both ways,
// whoever wrote their times.
#include "features/admin/data/app_requirements.repository.h"
#include "shell/domain/update_gate/app_update_gate.notifier.h"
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

// A block whose row carries a time a client wrote in its own zone is lifted by the row the "App Requirement"
// dialog adds a minute later, stamped by the server in UTC: the later moment holds, whatever the texts.
TEST_F(UpdateGateSync, TheDialogsRowLiftsABlockWrittenWithAClientsLocalTime) {
  const QString staff = backend->createUser("dialog-staff@example.com")["access_token"].toString();
  ASSERT_TRUE(backend->grantRole("dialog-staff@example.com", "admin"));
  QTemporaryDir folder;
  auto client = std::make_unique<TSyncClient>(folder.path(), *backend);
  await(TPowerSyncSession(*client->ds).signIn("dialog-staff@example.com", "password1"));
  await(client->ds->waitForInitialSync());
  AppUpdateGateNotifier gate(std::make_shared<TAppRequirementsRepository>(client->ds), "10", nullptr);
  EXPECT_EQ(await(gate.start()).kind, TAppUpdateGateState::Kind::idle);

  const QString clientTime = QDateTime::currentDateTimeUtc().addSecs(-60).toOffsetFromUtc(5 * 3600).toString(Qt::ISODateWithMs);
  const QJsonObject block{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"platform", kUpdatePlatform},
                          {"min_required_build", 20}, {"required_at", "2020-01-01T00:00:00Z"}, {"updated_at", clientTime}};
  ASSERT_EQ(backend->request("POST", "/rest/v1/app_requirements", QJsonDocument(block).toJson(QJsonDocument::Compact), staff).status, 201);
  ASSERT_TRUE(waitUntil([&] { return gate.state() && gate.state()->kind == TAppUpdateGateState::Kind::block; }, "the block"));

  TAppRequirementsAdminRepository dialog(client->supabase);
  const QVariantMap added = await(dialog.create(TAppRequirementsAdminRepository::buildRecord(kUpdatePlatform, "1", "", "")));
  ASSERT_TRUE(added.value("updated_at").toString().endsWith('Z')) << added.value("updated_at").toString().toStdString();
  EXPECT_TRUE(waitUntil([&] { return gate.state()->kind == TAppUpdateGateState::Kind::idle; }, "the gate lifted by the dialog's row"));
  client.reset();
}
