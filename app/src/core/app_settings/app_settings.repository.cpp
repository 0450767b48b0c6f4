/*
 * Reads and writes the application settings through one shared key-value store, turning missing,
 * empty or out-of-range entries into usable values. Each getter asks the store anew, since nothing
 * is cached here, so what it answers is what the store holds at that moment. The setters hand the
 * value to the store and return a future without a value, which done() makes from the store's own
 * answer. Most go through the small private helpers, which pair a key with a default, a clamp or a
 * text format. Operations of two steps, such as setLocale and forgetAccount, join their futures
 * into one, so the caller waits for both.
 */
#include "core/app_settings/app_settings.repository.h"

#include "core/shared_preferences/shared_prefs.data_source.h"

#include <stdexcept>

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

// Only an exception from the write makes the returned future fail: then() skips the lambda and
// passes the exception on. The bool is not handed on to callers.
QFuture<void> done(QFuture<bool> write) {
  return write.then([](bool) {});
}

// With the bounds 375 and 800, 300 becomes 375, 500 stays 500 and 900 becomes 800. Both the read
// and the write path use it, so a width stored by other means is still brought into range when
// read.
double clampWidth(double width) {
  return qBound(TAppSettingsRepository::minPanelWidth, width, TAppSettingsRepository::maxPanelWidth);
}

}  // namespace

// An empty function is replaced here, so getLocale can call m_deviceLocale without a check. The
// function is kept rather than its answer, so a change of the system locale is seen at the next
// read.
TAppSettingsRepository::TAppSettingsRepository(std::shared_ptr<TSharedPrefsDataSource> preferences,
                                               std::function<QLocale()> deviceLocale)
    : m_preferences(std::move(preferences)),
      m_deviceLocale(deviceLocale ? std::move(deviceLocale) : [] { return QLocale::system(); }) {}

// The default stands in only for a missing key; a stored false stays false even where the default
// is true, as for the debug items.
bool TAppSettingsRepository::getBool(const char* key, bool defaultValue) const {
  return m_preferences->getBool(k(key)).value_or(defaultValue);
}

QFuture<void> TAppSettingsRepository::setBool(const QString& key, bool value) {
  return done(m_preferences->setBool(key, value));
}

QFuture<void> TAppSettingsRepository::setString(const QString& key, const QString& value) {
  return done(m_preferences->setString(key, value));
}

TThemeMode TAppSettingsRepository::getThemeMode() const {
  // The index is checked as a 64-bit number before the cast, so 3 or -1 throws and never becomes a
  // TThemeMode without a name. New modes need the upper bound of 2 raised along with them.
  const qint64 index = m_preferences->getInt(k(TPreferenceKeys::themeMode)).value_or(int(TThemeMode::light));
  if (index < 0 || index > 2) throw std::out_of_range("Invalid theme mode index: " + std::to_string(index));
  return static_cast<TThemeMode>(index);
}

QFuture<void> TAppSettingsRepository::setThemeMode(TThemeMode mode) {
  return done(m_preferences->setInt(k(TPreferenceKeys::themeMode), int(mode)));
}

TAppLocale TAppSettingsRepository::getLocale() const {
  const QString language = m_preferences->getString(k(TPreferenceKeys::localeLanguageCode)).value_or(QString());
  // An empty language counts as missing, and a country stored without a language is then ignored.
  if (language.isEmpty()) return TAppLocale::languageOf(m_deviceLocale());
  return {language, m_preferences->getString(k(TPreferenceKeys::localeCountryCode)).value_or(QString())};
}

QFuture<void> TAppSettingsRepository::setLocale(const TAppLocale& locale) {
  // Both parts are taken from one canonical form, so the stored language and country belong
  // together.
  const TAppLocale canonical = TAppLocale::canonical(locale.languageCode, locale.countryCode);
  // The country is written only after the language write has succeeded; if that fails, the second
  // write is not started and the failure reaches the caller. The continuation uses this, so the
  // repository has to live until then. unwrap() turns the future of a future into a plain one.
  return done(m_preferences->setString(k(TPreferenceKeys::localeLanguageCode), canonical.languageCode))
      .then([this, canonical] {
        // An empty country is written too, so that the country of the previous locale does not
        // stay behind.
        return done(m_preferences->setString(k(TPreferenceKeys::localeCountryCode), canonical.countryCode));
      })
      .unwrap();
}

bool TAppSettingsRepository::getSyncEnabled() const { return getBool(TPreferenceKeys::syncEnabled, false); }
QFuture<void> TAppSettingsRepository::setSyncEnabled(bool enabled) { return setBool(k(TPreferenceKeys::syncEnabled), enabled); }

// The answer is kept per user: for the id 42 the key is copy_local_data_asked_42.
bool TAppSettingsRepository::hasAskedCopyLocalData(const QString& userId) const {
  return m_preferences->getBool(k(TPreferenceKeys::copyLocalDataAskedPrefix) + userId).value_or(false);
}

QFuture<void> TAppSettingsRepository::setAskedCopyLocalData(const QString& userId) {
  return setBool(k(TPreferenceKeys::copyLocalDataAskedPrefix) + userId, true);
}

// The default of 425 passes through the clamp as well, so it has to lie within the bounds to come
// out unchanged.
double TAppSettingsRepository::getPanelWidth(const char* key) const {
  return clampWidth(m_preferences->getDouble(k(key)).value_or(defaultPanelWidth));
}

double TAppSettingsRepository::getLeftPanelWidth() const { return getPanelWidth(TPreferenceKeys::leftPanelWidth); }
double TAppSettingsRepository::getRightPanelWidth() const { return getPanelWidth(TPreferenceKeys::rightPanelWidth); }

QFuture<void> TAppSettingsRepository::setLeftPanelWidth(double width) {
  return done(m_preferences->setDouble(k(TPreferenceKeys::leftPanelWidth), clampWidth(width)));
}

QFuture<void> TAppSettingsRepository::setRightPanelWidth(double width) {
  return done(m_preferences->setDouble(k(TPreferenceKeys::rightPanelWidth), clampWidth(width)));
}

bool TAppSettingsRepository::getOrbsEditByPlanet() const { return getBool(TPreferenceKeys::orbsEditByPlanet, false); }
QFuture<void> TAppSettingsRepository::setOrbsEditByPlanet(bool byPlanet) {
  return setBool(k(TPreferenceKeys::orbsEditByPlanet), byPlanet);
}

bool TAppSettingsRepository::getAspectsVisibilityIsAdvanced() const {
  return getBool(TPreferenceKeys::aspectsVisibilityIsAdvanced, false);
}
bool TAppSettingsRepository::getAspectsVisibilityIsTransits() const {
  return getBool(TPreferenceKeys::aspectsVisibilityIsTransits, false);
}
bool TAppSettingsRepository::getPlanetsVisibilityIsAdvanced() const {
  return getBool(TPreferenceKeys::planetsVisibilityIsAdvanced, false);
}
bool TAppSettingsRepository::getPlanetsVisibilityIsTransits() const {
  return getBool(TPreferenceKeys::planetsVisibilityIsTransits, false);
}
QFuture<void> TAppSettingsRepository::setAspectsVisibilityIsAdvanced(bool value) {
  return setBool(k(TPreferenceKeys::aspectsVisibilityIsAdvanced), value);
}
QFuture<void> TAppSettingsRepository::setAspectsVisibilityIsTransits(bool value) {
  return setBool(k(TPreferenceKeys::aspectsVisibilityIsTransits), value);
}
QFuture<void> TAppSettingsRepository::setPlanetsVisibilityIsAdvanced(bool value) {
  return setBool(k(TPreferenceKeys::planetsVisibilityIsAdvanced), value);
}
QFuture<void> TAppSettingsRepository::setPlanetsVisibilityIsTransits(bool value) {
  return setBool(k(TPreferenceKeys::planetsVisibilityIsTransits), value);
}

QString TAppSettingsRepository::getLastLoginEmail() const {
  return m_preferences->getString(k(TPreferenceKeys::lastLoginEmail), QString()).value_or(QString());
}
QFuture<void> TAppSettingsRepository::setLastLoginEmail(const QString& email) {
  return setString(k(TPreferenceKeys::lastLoginEmail), email);
}

// The remembered address is removed only when it matches the given one, so another account's
// address stays. An empty email never matches, although it would compare equal to a missing stored
// address.
QFuture<void> TAppSettingsRepository::forgetAccount(const QString& userId, const QString& email) {
  // The address is kept as it was typed: spaces and capitals may differ from the account's.
  const bool remembered = !email.trimmed().isEmpty() &&
                          getLastLoginEmail().trimmed().compare(email.trimmed(), Qt::CaseInsensitive) == 0;
  const QFuture<bool> address =
      remembered ? m_preferences->remove(k(TPreferenceKeys::lastLoginEmail)) : QtFuture::makeReadyFuture(true);
  // Without a user id the key would be the bare prefix, which names no account, so nothing is
  // removed.
  const QFuture<bool> asked = userId.isEmpty()
                                  ? QtFuture::makeReadyFuture(true)
                                  : m_preferences->remove(k(TPreferenceKeys::copyLocalDataAskedPrefix) + userId);
  // Both removals were already requested above; this only joins their answers. If the first fails,
  // its failure is the result and the second answer is not looked at.
  return done(address).then([asked] { return done(asked); }).unwrap();
}

QString TAppSettingsRepository::getAiChatModelChoice() const {
  return m_preferences->getString(k(TPreferenceKeys::aiChatModelChoice), QStringLiteral("fast")).value_or(QStringLiteral("fast"));
}
QFuture<void> TAppSettingsRepository::setAiChatModelChoice(const QString& choice) {
  return setString(k(TPreferenceKeys::aiChatModelChoice), choice);
}

bool TAppSettingsRepository::getDebugItemsEnabled() const { return getBool(TPreferenceKeys::debugItemsEnabled, true); }
QFuture<void> TAppSettingsRepository::setDebugItemsEnabled(bool enabled) {
  return setBool(k(TPreferenceKeys::debugItemsEnabled), enabled);
}

QStringList TAppSettingsRepository::getDismissedDescriptions() const {
  return m_preferences->getStringList(k(TPreferenceKeys::dismissedDescriptions), {});
}

QFuture<void> TAppSettingsRepository::setDismissedDescriptions(const QStringList& keys) {
  return done(m_preferences->setStringList(k(TPreferenceKeys::dismissedDescriptions), keys));
}

// The whole list is read, extended and written back. With "a" stored, dismissing "b" stores "a",
// "b", while dismissing "a" again returns a finished future without touching the store.
QFuture<void> TAppSettingsRepository::dismissDescription(const QString& key) {
  QStringList keys = getDismissedDescriptions();
  if (keys.contains(key)) return QtFuture::makeReadyFuture();
  keys.append(key);
  return setDismissedDescriptions(keys);
}

QFuture<void> TAppSettingsRepository::resetDescriptionDismissal(const QString& key) {
  QStringList keys = getDismissedDescriptions();
  // removeOne answers false when the key is not in the list, which saves a needless write.
  if (!keys.removeOne(key)) return QtFuture::makeReadyFuture();
  return setDismissedDescriptions(keys);
}

// No default is given, so a caller can tell "never stored" from any build number, 0 included.
std::optional<qint64> TAppSettingsRepository::getLastSeenUpdateBuild() const {
  return m_preferences->getInt(k(TPreferenceKeys::lastSeenUpdateBuild));
}
QFuture<void> TAppSettingsRepository::setLastSeenUpdateBuild(qint64 buildNumber) {
  return done(m_preferences->setInt(k(TPreferenceKeys::lastSeenUpdateBuild), buildNumber));
}

QFuture<void> TAppSettingsRepository::setLastUsedLightThemeId(const QString& themeId) {
  return setString(k(TPreferenceKeys::lastUsedLightThemeId), themeId);
}
QFuture<void> TAppSettingsRepository::setLastUsedDarkThemeId(const QString& themeId) {
  return setString(k(TPreferenceKeys::lastUsedDarkThemeId), themeId);
}

std::optional<QDateTime> TAppSettingsRepository::getDate(const char* key) const {
  const QString text = m_preferences->getString(k(key)).value_or(QString());
  if (text.isEmpty()) return std::nullopt;
  const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
  // The key and the text go into the message, so a log shows which entry could not be read.
  if (!date.isValid()) throw std::invalid_argument(("Invalid date in " + k(key) + ": " + text).toStdString());
  return date;
}

// The text of a local time carries no offset: at two hours ahead of UTC, 12:00 UTC is stored as
// 14:00:00.000. getDate reads a text without an offset as local time again, so the two have to
// change together.
QFuture<void> TAppSettingsRepository::setDate(const char* key, const QDateTime& date) {
  return setString(k(key), date.toLocalTime().toString(Qt::ISODateWithMs));
}

std::optional<QDateTime> TAppSettingsRepository::getLastSentryReportDate() const {
  return getDate(TPreferenceKeys::lastSentryReportDate);
}
std::optional<QDateTime> TAppSettingsRepository::getLastUIOverflowSentryReportDate() const {
  return getDate(TPreferenceKeys::lastUIOverflowSentryReportDate);
}
QFuture<void> TAppSettingsRepository::setLastSentryReportDate(const QDateTime& date) {
  return setDate(TPreferenceKeys::lastSentryReportDate, date);
}
QFuture<void> TAppSettingsRepository::setLastUIOverflowSentryReportDate(const QDateTime& date) {
  return setDate(TPreferenceKeys::lastUIOverflowSentryReportDate, date);
}
