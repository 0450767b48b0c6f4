/*
 * Gives account page tests a session that merely notes what it is asked to do, and a window to try
 * the pages in. The recorded operations append a line to calls and return a finished future;
 * reset() also publishes the signed-out state. Pages get raw pointers to the fixture's members
 * through deps(), are placed in a window by show() and filled in by type().
 */
#include "account_pages_fixture.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/locale/localization.h"
#include "uikit/widgets/text_field.widget.h"
#include "core/utils/async.h"

QFuture<void> TRecordingAuthentication::login(const QString& email, const QString& password) {
  calls << QStringLiteral("login|%1|%2").arg(email, password);
  return readyFuture();
}

QFuture<void> TRecordingAuthentication::register_(const QString& email, const QString& password, bool consent) {
  calls << QStringLiteral("register|%1|%2|%3").arg(email, password, consent ? QStringLiteral("yes") : QStringLiteral("no"));
  return readyFuture();
}

QFuture<void> TRecordingAuthentication::loginAsGuest() {
  calls << QStringLiteral("guest");
  return readyFuture();
}

QFuture<void> TRecordingAuthentication::reset() {
  calls << QStringLiteral("reset");
  // Published before the future is returned, so a pending notice is gone by the time the caller
  // goes on.
  publish(TAuthenticationState::signedOut());
  return readyFuture();
}

QFuture<void> TRecordingAuthentication::resetPassword(const QString& email) {
  calls << QStringLiteral("resetPassword|") + email;
  return readyFuture();
}

TAccountPagesFixture::TAccountPagesFixture() {
  testDesign();
  TLocalization::setCurrent(QLocale(QLocale::English));
  m_prefs = std::make_shared<TSharedPrefsDataSource>(m_dir.path() + QStringLiteral("/prefs.json"));
  waitFor(m_prefs->initialize());
  m_settingsRepository = std::make_shared<TAppSettingsRepository>(m_prefs);
  m_settings = std::make_unique<AppSettingsNotifier>(m_settingsRepository, m_packageInfo);
  m_screen.setConstraints(QSize(1000, 800));
}

TAccountPagesFixture::~TAccountPagesFixture() {
  // Destroys the pages while the notifiers they point to still exist; members would otherwise go
  // in reverse order of declaration.
  m_window.reset();
  QApplication::processEvents();
}

TAuthenticationPageDeps TAccountPagesFixture::deps() {
  return {.authentication = &m_authentication,
          .settings = m_settings.get(),
          .screen = &m_screen,
          .loginForm = &m_loginForm,
          .registerForm = &m_registerForm,
          .settingsRepository = m_settingsRepository.get()};
}

QWidget* TAccountPagesFixture::show(QWidget* content, QSize size) {
  // Assigning a new window deletes the previous one with its content, so pointers into an earlier
  // page end here.
  m_window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(m_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  m_window->resize(size);
  m_window->show();
  m_window->activateWindow();
  QApplication::processEvents();
  QApplication::processEvents();
  return content;
}

void TAccountPagesFixture::type(QWidget* editorOwner, const QString& text) {
  // Accepts a TTextField or a bare QLineEdit; the owner must be one of the two.
  auto* field = qobject_cast<TTextField*>(editorOwner);
  QLineEdit* line = field ? field->lineEdit() : qobject_cast<QLineEdit*>(editorOwner);
  line->setFocus(Qt::OtherFocusReason);
  line->selectAll();
  // One keystroke at a time, as the forms see typing.
  if (text.isEmpty()) line->del();
  // The first character replaces the selected text: typing "ab" over "xyz" gives "a", then "ab".
  // An empty text has no characters to insert, so the deletion above clears the field.
  for (const QChar c : text) line->insert(QString(c));
}
