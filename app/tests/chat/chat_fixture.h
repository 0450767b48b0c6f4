// Shared pieces of the assistant chat tests: a sample chart, and a whole client of an account against the
// backend stand-in with the chat's repository and state holder over it.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "astro/settings/default_theme.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "features/chat/chat.h"
#include "features/settings/settings.h"
#include "support/backend_process.h"
#include "support/test_services.h"
#include "support/test_support.h"

// Sun in Aries 15° 30', Moon in Leo 15° 15' in a trine, the Ascendant in Cancer; with `transit`, a transit
// chart with its own aspects.
TChatChart sampleChatChart(const QString& horoscopeId, bool transit = false);

// The fonts and the design the chat's screens draw with.
void ensureChatDesign();

// A signed-in client of the account in a data folder of its own (a session kept there is restored).
class TChatClient {
 public:
  TChatClient(const QString& folder, const TBackendProcess& backend);
  ~TChatClient();

  void signIn(const QString& email);
  TRows rows(const QString& sql, const QVariantList& values = {}) const { return await(services.powerSync->execute(sql, values)); }
  // Until every queued change reached the backend.
  bool uploaded() const;

  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  TLocalServices services;
  std::shared_ptr<TErrorService> errors;
  std::shared_ptr<TChatRepository> repository;
  std::shared_ptr<TUserSettingsRepository> userSettings;
  std::unique_ptr<ChatNotifier> chat;
  QList<TMessage> posted;  // what reached the message bus
};

// A chart state holder that shows what the test gives it.
class TChatScreenChart : public TNotifier<TChartState> {
 public:
  TChatScreenChart() : TNotifier(TChartEmptyState{}) {}
  void show(const QString& horoscopeId) {
    const TChatChart sample = sampleChatChart(horoscopeId);
    setState(TChartSelectedState{{.horoscope = THoroscope({.name = QStringLiteral("Ada"),
                                                           .timeStamp = TAstroDateTime(1990, 6, 15, 14, 30),
                                                           .timezone = QStringLiteral("Europe/Berlin"),
                                                           .id = horoscopeId}),
                                  .horoscopeConfiguration = sample.configuration,
                                  .horoscopeTheme = getDefaultHoroscopeThemeLight(),
                                  .mainChartData = sample.chartData,
                                  .aspectData = sample.aspectData}});
  }
  void clear() { setState(TChartEmptyState{}); }
};
