#include "chat/chat_fixture.h"

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "data/powersync/powersync.database.h"
#include "uikit/design/design.h"
#include "uikit/design/fonts.h"

namespace {

class ChatEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
};
// Registered during static initialization, so SetUp runs before the first test; GoogleTest owns
// the environment and deletes it.
const auto* const chatEnvironment = ::testing::AddGlobalTestEnvironment(new ChatEnvironment);

}  // namespace

void ensureChatDesign() {
  if (hasDesign()) return;
  TFonts::load();
  auto design = std::make_shared<TDesign>();
  setGlobalDesign(design);
  await(design->initialize());
}

TChatChart sampleChatChart(const QString& horoscopeId, bool transit) {
  TChatChart chart;
  chart.horoscopeId = horoscopeId;
  chart.horoscopeType = QStringLiteral("natal");
  chart.configuration = defaultHoroscopeConfiguration();
  TChartData natal;
  natal.planets.insert(&TPlanet::sun(), 15.5);
  natal.planets.insert(&TPlanet::moon(), 135.25);
  natal.movements.insert(&TPlanet::sun(), &TMovement::direct());
  natal.movements.insert(&TPlanet::moon(), &TMovement::direct());
  int house = 0;
  for (const THouse* h : THouse::instances()) {
    // Cusps step by 30° from 100 and wrap at 360: the ninth is 340, the tenth 370 becomes 10, the
    // twelfth is 70. Instances past the twelfth get no cusp.
    if (house < 12) natal.houses.insert(h, std::fmod(100.0 + 30.0 * house++, 360.0));
  }
  chart.chartData = natal;
  chart.aspectData.instances = {{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::trine(), 0.9}};
  if (transit) {
    TChartData moved;
    moved.planets.insert(&TPlanet::sun(), 195.0);
    moved.planets.insert(&TPlanet::moon(), 16.0);
    chart.transitTime = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    chart.transitChartData = moved;
    // Replaces the natal trine with an aspect between the two charts: natal Sun 15.5 against
    // transit Sun 195 is 179.5° apart.
    chart.aspectData.instances = {{&TPlanet::sun(), &TPlanet::sun(), &TMajorAspect::opposition(), 0.8}};
    chart.transitAspectData = TAspectData{{{&TPlanet::sun(), &TPlanet::moon(), &TMajorAspect::opposition(), 0.5}}};
  }
  return chart;
}

TChatClient::TChatClient(const QString& folder, const TBackendProcess& backend) {
  const QByteArray previous = qgetenv("MERIDOVA_DATA_DIR");
  // The variable is process-wide, so it points at this client's folder only while the services are
  // built.
  qputenv("MERIDOVA_DATA_DIR", folder.toUtf8());
  services = buildLocalServices(standInLocalServices(backend), true, nullptr, messages);
  qputenv("MERIDOVA_DATA_DIR", previous);
  QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(), [this](const TMessage& m) { posted << m; });
  installLocalServices(services);
  errors = std::make_shared<TErrorService>(messages);
  repository = std::make_shared<TChatRepository>(services.powerSync, std::make_shared<TBackendFunctions>(services.supabase),
                                                 services.encryption);
  userSettings = std::make_shared<TUserSettingsRepository>(services.powerSync);
  chat = std::make_unique<ChatNotifier>(ChatNotifier::Dependencies{repository, errors, userSettings, nullptr, nullptr});
}

TChatClient::~TChatClient() {
  // The notifier was given shared pointers to the repositories, so it must go before their resets
  // can release them.
  chat.reset();
  repository.reset();
  userSettings.reset();
  setGlobalContainer(nullptr);
  services = {};
  drainEvents();
}

void TChatClient::signIn(const QString& email) {
  await(TPowerSyncSession(*services.powerSync).signIn(email, QStringLiteral("password1")));
  await(services.powerSync->waitForInitialSync());
  // A failed assertion here only leaves signIn; the calling test runs on.
  ASSERT_TRUE(waitUntil([&] { return services.userKeys->hasKey(); }));
}

bool TChatClient::uploaded() const {
  return waitUntil([&] { return await(services.powerSync->database()->pendingUploadCount()) == 0; });
}
