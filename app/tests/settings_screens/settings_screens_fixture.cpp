/*
 * Gives each settings test its surroundings: web addresses opened through QDesktopServices land in
 * one recorder, session actions become names in a list, and a window holds the widget under test.
 * The constructor empties the recorder and the settings links before it sets its own hooks, and
 * the destructor removes the hooks, so no test sees leftovers of another.
 */
#include "settings_screens/settings_screens_fixture.h"

#include <QDesktopServices>
#include <QVBoxLayout>

#include "core/utils/async.h"
#include "data/data_providers.h"
#include "features/settings/data/user_settings.repository.h"

namespace {
TUrlRecorder* urlRecorder() {
  // Not deleted at exit and shared by all fixtures, which is why the constructor has to clear its
  // list.
  static TUrlRecorder* recorder = new TUrlRecorder();
  return recorder;
}
}  // namespace

QFuture<void> TRecordingSettingsSession::record(const char* call) {
  calls << QString::fromLatin1(call);
  return readyFuture();
}

TAuthenticationState accountUser(const QString& email, QList<TUserRoleType> roles) {
  QList<TUserRole> held;
  for (TUserRoleType role : roles) held << TUserRole{QStringLiteral("user-1"), role};
  return TAuthenticationState::fromUser(TUser{QStringLiteral("user-1"), email, email}, held);
}

std::unique_ptr<UserSettingsNotifier> localUserSettings() {
  auto db = globalContainer()->readShared(powerSyncDataSourceProvider);
  return std::make_unique<UserSettingsNotifier>(
      UserSettingsNotifier::Dependencies{std::make_shared<TUserSettingsRepository>(db), {}, {}});
}

SettingsScreens::SettingsScreens() {
  urlRecorder()->urls.clear();
  QDesktopServices::setUrlHandler(QStringLiteral("https"), urlRecorder(), "open");
  QDesktopServices::setUrlHandler(QStringLiteral("http"), urlRecorder(), "open");
  // What the shell installed is replaced by what each test hands in.
  TSettingsLinks& links = TSettingsLinks::instance();
  links = {};
  links.pushNamed = [this](const QString& name) { m_pushed << name; };
}

SettingsScreens::~SettingsScreens() {
  // The window goes first, while the links and m_app still exist for its widgets.
  m_window.reset();
  TSettingsLinks::instance() = {};
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

QWidget* SettingsScreens::show(QWidget* content, QSize size) {
  // This deletes the window of an earlier call with its content, so widgets from that call must
  // not be used afterwards.
  m_window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(m_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  m_window->resize(size);
  m_window->show();
  waitForAFrame(*m_window);
  return content;
}

QList<QUrl> SettingsScreens::opened() const { return urlRecorder()->urls; }
