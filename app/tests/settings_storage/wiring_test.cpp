// The pieces around the stores: the authentication record, the delivery that writes hold back, the
// providers that make the state holders the source of every option, and shared records on the backend.
#include "data/supabase/supabase.data_source.h"
#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/data/horoscope_theme.repository.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "astro/settings/current_settings.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/providers/core_providers.h"
#include "data/data_providers.h"
#include "settings_storage/storage_fixture.h"
#include "support/backend_process.h"
#include "uikit/widgets/image.widget.h"
#include "data/connection/connection.h"
#include "core/utils/held_emissions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Checks role rules and the pausing queue on plain values, then moves on to a service container
// and a running backend process. The container test puts the fixture's objects in place of the
// data providers, changes the current options through the state holders and asks the global
// accessors what they now return. Those accessors are shared by the whole process, so that fixture
// clears their sources afterwards. The backend test writes rows over HTTP as a new user and reads
// them back through repositories whose client has signed in separately.
TEST(AuthenticationState, RolesOpenTheAdministrationAndTheChat) {
  using R = TUserRoleType;
  // The tester case opens only the chat, so in the third case it is the admin role that opens the
  // administration.
  const struct {
    QList<R> roles;
    bool admin;
    bool chat;
  } cases[] = {{{R::owner}, true, true}, {{R::tester}, false, true}, {{R::admin, R::tester}, true, true}, {{}, false, false}};
  for (const auto& c : cases) {
    QList<TUserRole> roles;
    for (R r : c.roles) roles << TUserRole{"u", r};
    const auto state = TAuthenticationState::fromUser({"u", "a@b.c", "a@b.c"}, roles);
    EXPECT_EQ(state.isAdmin(), c.admin) << c.roles.size();
    EXPECT_EQ(state.hasAiChatAccess(), c.chat) << c.roles.size();
  }
  EXPECT_FALSE(TAuthenticationState::guest().hasAiChatAccess());

  // An empty user gives an unauthenticated state even when an admin role comes with it. The role
  // is still kept in the list, so the presence of roles does not show that somebody is signed in.
  const auto nobody = TAuthenticationState::fromUser({}, {TUserRole{"u", R::admin}});
  EXPECT_EQ(nobody.status, TAuthenticationStatus::unauthenticated);
  EXPECT_EQ(nobody.roles.size(), 1);

  // A pending state stays pending through a change of roles and never equals a plain one.
  const auto pending = TAuthenticationState::pendingVerification("new@example.com").copyWith({TUserRole{"u", R::tester}});
  EXPECT_EQ(pending.status, TAuthenticationStatus::pendingVerification);
  EXPECT_EQ(pending.pendingEmail, "new@example.com");
  // The copy differs from the pending state in the email alone, so the inequality below proves
  // that the comparison takes this field into account.
  TAuthenticationState plain = pending;
  plain.pendingEmail.reset();
  EXPECT_NE(plain, pending);

  EXPECT_EQ(TUserRole::fromJson({{"user_id", "u"}, {"role", "admin"}}), (TUserRole{"u", R::admin}));
  // Role names are matched exactly: a different case or an unknown name throws instead of falling
  // back to some role.
  EXPECT_THROW(TUserRole::fromJson({{"user_id", "u"}, {"role", "Admin"}}), std::invalid_argument);
  EXPECT_THROW(TUserRole::fromJson({{"user_id", "u"}, {"role", "editor"}}), std::invalid_argument);
}

TEST(HeldEmissions, OverlappingPausesHoldValuesUntilTheLastEndsThenDeliverInOrder) {
  QList<int> delivered;
  THeldEmissions<int> held([&](const int& v) { delivered << v; });
  held.push(1);
  // Pauses are counted. After two of them the first resume() leaves one open, so 2 and 3 stay
  // held; the second resume() delivers both in the order they were pushed.
  held.pause();
  held.pause();
  held.push(2);
  held.push(3);
  held.resume();
  EXPECT_EQ(delivered, QList<int>{1});
  held.resume();
  EXPECT_EQ(delivered, (QList<int>{1, 2, 3}));
  held.resume();  // unbalanced: nothing breaks
  held.push(4);
  EXPECT_EQ(delivered, (QList<int>{1, 2, 3, 4}));
  // This also tests the surplus resume() above. Had it taken the count to -1, this pause would
  // only bring it back to 0 and 5 would be delivered at once, making five values instead of four.
  held.pause();
  held.push(5);
  // Dropping discards 5 but does not end the pause; the resume() that follows ends it with nothing
  // left to deliver.
  held.dropHeld();
  held.resume();
  EXPECT_EQ(delivered.size(), 4);
}

class ProvidersTest : public StorageTest {
 protected:
  void TearDown() override {
    // The container is local to the test body and already gone when this runs. Sources left in
    // place would lead later tests to state holders that no longer exist, so each is replaced by
    // an empty one.
    setCurrentHoroscopeConfigurationSource({});
    setCurrentHoroscopeThemeSource({});
    TImage::setChartThemeSource({});
    StorageTest::TearDown();
  }
};

TEST_F(ProvidersTest, TheStateHoldersBecomeTheSourceOfTheCurrentConfigurationAndTheme) {
  TServiceContainer container{powerSyncDataSourceProvider.overrideWith(db),
                              sharedPrefsDataSourceProvider.overrideWith(preferences),
                              supabaseDataSourceProvider.overrideWith(nullptr),
                              messageRepositoryProvider.overrideWith(messages),
                              connectionProvider.overrideWith(std::make_shared<TConnection>()),
                              appSettingsRepositoryProvider.overrideWith(std::make_shared<TAppSettingsRepository>(preferences))};
  // Both names are references to holders that the container keeps, so it has to outlive them. The
  // test itself never installs a source; the accessors below can follow these holders only if the
  // providers have done so.
  HoroscopeConfigNotifier& configurations = container.read(horoscopeConfigurationProvider);
  HoroscopeThemeNotifier& themes = container.read(horoscopeThemeProvider);
  // The backend client is overridden with a null pointer, so the authentication state is signed
  // out, and the configuration and theme have to load all the same.
  EXPECT_EQ(container.read(authenticationProvider).state(), TAuthenticationState::signedOut());
  ASSERT_TRUE(waitUntil([&] { return configurations.state().isLoaded() && themes.state().isLoaded(); }));

  // A new id and name set this configuration apart from the default, so an accessor that merely
  // fell back to the default would fail the comparison.
  const THoroscopeConfiguration mine = defaultHoroscopeConfiguration().copyWith("00000000-0000-4000-8000-00000000000c", "Mine");
  await(configurations.setCurrentConfiguration(mine));
  EXPECT_EQ(currentHoroscopeConfiguration(), mine);
  await(themes.setCurrentTheme(defaultHoroscopeThemeDark()));
  EXPECT_EQ(currentHoroscopeTheme(), defaultHoroscopeThemeDark());
  // The chart image has a theme source of its own, separate from the settings accessor, so it is
  // checked on its own.
  EXPECT_EQ(TImage::currentChartTheme(), defaultHoroscopeThemeDark());
}

// Reports internet access through a finished future, which keeps the client's behaviour
// independent of the network of the machine that runs the test.
class TOnlineConnection : public TConnection {
 public:
  QFuture<bool> hasInternetAccess() override { return QtFuture::makeReadyFuture(true); }
};

TEST_F(StorageTest, SharedRecordsAreFetchedFromTheBackend) {
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QJsonObject session = backend.createUser("ada@example.com");
  const QString token = session.value("access_token").toString();
  const QString userId = session.value("user").toObject().value("id").toString();
  // Posts rows with the new user's token and prints the backend's answer when the status is 300 or
  // above. The ASSERT leaves only this lambda, so the test runs on after a failed post.
  const auto post = [&](const QString& table, const QJsonArray& rows) {
    const TBackendReply reply = backend.request("POST", "/rest/v1/" + table, QJsonDocument(rows).toJson(), token);
    ASSERT_LT(reply.status, 300) << reply.body.toStdString();
  };
  // The configuration goes in before its setting, because the setting refers to it by
  // configuration_id.
  post("horoscope_configurations", {QJsonObject{{"id", "00000000-0000-4000-8000-00000000000c"}, {"user_id", userId}, {"name", "Shared"}}});
  post("horoscope_configuration_settings",
       {QJsonObject{{"id", "00000000-0000-4000-8000-00000000000e"}, {"user_id", userId}, {"configuration_id", "00000000-0000-4000-8000-00000000000c"}, {"setting_key", "k"}, {"setting_value", "v"}}});
  post("horoscope_themes", {QJsonObject{{"id", "00000000-0000-4000-8000-00000000000f"}, {"user_id", userId}, {"is_light", false}}});

  auto settings = std::make_shared<TAppSettingsRepository>(preferences);
  auto client = std::make_shared<TSupabaseDataSource>(settings, std::make_shared<TOnlineConnection>());
  // The client must know the backend's address and key before it can sign in. The session store
  // lives in memory, so nothing of the session stays behind after the test.
  await(client->initialize(backend.url(), backend.anonKey(), std::make_shared<TMemorySessionStore>()));
  await(client->signIn("ada@example.com", "password1"));

  THoroscopeConfigurationRepository configurations(db, preferences, client);
  const auto configuration = await(configurations.fetchPublicConfigurationById("00000000-0000-4000-8000-00000000000c"));
  ASSERT_TRUE(configuration.has_value());
  // The setting was posted to a table of its own and comes back as part of the configuration, as
  // the pair "k" and "v".
  EXPECT_EQ(*configuration, THoroscopeConfiguration("00000000-0000-4000-8000-00000000000c", "Shared", {{"k", "v"}}));
  // An id that matches nothing gives an empty optional and not a failed future, unlike the call
  // without a client at the end.
  EXPECT_EQ(await(configurations.fetchPublicConfigurationById("nope")), std::nullopt);

  THoroscopeThemeRepository themes(db, preferences, client);
  const auto theme = await(themes.fetchPublicThemeById("00000000-0000-4000-8000-00000000000f"));
  ASSERT_TRUE(theme.has_value());
  // The theme was posted without a name or settings, so it is read with an empty name and an empty
  // set of settings.
  EXPECT_EQ(*theme, THoroscopeTheme("00000000-0000-4000-8000-00000000000f", "", false, {}));

  // Without a backend client the question cannot be asked.
  EXPECT_FALSE(failureOf(THoroscopeThemeRepository(db, preferences).fetchPublicThemeById("00000000-0000-4000-8000-00000000000f")).isEmpty());
}

}  // namespace
