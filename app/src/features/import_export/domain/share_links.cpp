/*
 * Turns horoscopes, configurations and themes into link addresses, and a horoscope with its
 * configuration into the JSON body of a web link. The app links share one path: a query map is
 * filled, encodeLinkQuery escapes its keys and values, and shareLinkWithQuery joins base address,
 * path and query. The web link carries its data in a request body instead, with the chart's
 * visible objects gathered by id.
 */
#include "features/import_export/domain/share_links.h"

#include <QJsonArray>
#include <QUrl>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_type.enum.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/settings/horoscope_settings.h"
#include "core/config/backend_address.h"
#include "core/config/build_config.h"

namespace {

// Letters, digits and "-._~" stay; a blank becomes "+", every other UTF-8 byte %XX.
void shareLinkEncodeInto(QString& out, const QString& text) {
  // A plus sign in the text has already become %2B here, so the "+" put in for a blank stays
  // unambiguous: "a b+c" gives "a+b%2Bc".
  out += QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

QString shareLinkWithQuery(const QString& path, const THoroscopeQuery& parameters) {
  return appLinkBaseUrl() + path + QLatin1Char('?') + encodeLinkQuery(parameters);
}

// The ids of the objects of kind T that the configuration shows in the natal chart, in registry order.
template <class T>
QJsonArray shareVisibleIds(const THoroscopeConfiguration& configuration) {
  QJsonArray ids;
  // With nothing visible the array is empty, and buildWebShareBody still sends its key.
  for (const T* object : TObject::getInstances<T>())
    if (object->getVisibleInChart(configuration, TChartType::natal)) ids.append(object->id());
  return ids;
}

// A year before 1 keeps its sign in front of the padded digits, as the link's ISO time stamp writes it.
QString shareZeroPadded(int value, int width) {
  // The sign is taken off before padding and does not count towards the width: -44 at width 4
  // gives "-0044", and 7 at width 2 gives "07".
  const QString digits = QString::number(std::abs(value)).rightJustified(width, QLatin1Char('0'));
  return value < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace

QString appLinkBaseUrl() {
  // The paths added to this base start with "/", so a slash left at its end would be doubled in
  // the link. The loop takes off several if need be.
  QString base = QStringLiteral(MERIDOVA_APP_LINK_URL);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

QString encodeLinkQuery(const THoroscopeQuery& parameters) {
  QString out;
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
    // Tests the output, not the position. The "=" written for the first pair makes it non-empty,
    // so each later pair gets its separator even if the first key and value were empty.
    if (!out.isEmpty()) out += QLatin1Char('&');
    shareLinkEncodeInto(out, it.key());
    out += QLatin1Char('=');
    shareLinkEncodeInto(out, it.value());
  }
  return out;
}

QString getShareLink(const THoroscope& horoscope, bool asClock, const std::optional<THoroscope>& transitHoroscope) {
  THoroscopeQuery parameters =
      horoscope.toQueryParameters(asClock ? std::optional<THoroscopeType>(THoroscopeType::clock) : std::nullopt);
  // Both horoscopes travel in one flat map, so the transit keys must differ from those of the main
  // chart.
  if (transitHoroscope) parameters.insert(transitHoroscope->toQueryParameters());
  return shareLinkWithQuery(QStringLiteral("/share"), parameters);
}

QString getConfigurationImportLink(const THoroscopeConfiguration& configuration) {
  return shareLinkWithQuery(QStringLiteral("/settings/configuration/import"), {{QStringLiteral("id"), configuration.collectionId()}});
}

QString getThemeImportLink(const THoroscopeTheme& theme) {
  return shareLinkWithQuery(QStringLiteral("/settings/theme/import"), {{QStringLiteral("id"), theme.collectionId()}});
}

QJsonObject buildWebShareBody(const THoroscopeConfiguration& configuration, const THoroscope& horoscope) {
  const TAstroDateTime& moment = horoscope.timeStamp();
  // Both conditions count: the type alone does not prove that an event is attached, and the name
  // below is read through event().
  const bool isEvent = horoscope.horoscopeType() == THoroscopeType::event && horoscope.event();
  QJsonObject input;
  input.insert(QStringLiteral("name"), isEvent ? horoscope.event()->getName() : horoscope.name());
  const QString lastName = horoscope.lastName().value_or(QString()).trimmed();
  // A last name of blanks only is treated like a missing one, and the key is left out.
  if (!lastName.isEmpty()) input.insert(QStringLiteral("lastName"), lastName);
  input.insert(QStringLiteral("birthDate"), shareZeroPadded(moment.year(), 4) + QLatin1Char('-') +
                                                shareZeroPadded(moment.month(), 2) + QLatin1Char('-') +
                                                shareZeroPadded(moment.day(), 2));
  // An unknown time sends no birthTime at all, while timeUnknown below is sent in either case. A
  // known 7:05 becomes "07:05".
  if (!horoscope.timeUnknown())
    input.insert(QStringLiteral("birthTime"), shareZeroPadded(moment.hour(), 2) + QLatin1Char(':') + shareZeroPadded(moment.minute(), 2));
  input.insert(QStringLiteral("birthPlace"), horoscope.location());
  input.insert(QStringLiteral("latitude"), horoscope.latitude());
  input.insert(QStringLiteral("longitude"), horoscope.longitude());
  input.insert(QStringLiteral("timezone"), horoscope.timezone());
  input.insert(QStringLiteral("timeUnknown"), horoscope.timeUnknown());
  // The coordinates above are sent even when the place is unknown. horoscopeFromAAF, for one,
  // stores 0 for a missing coordinate and sets this flag, so the numbers alone do not tell a real
  // 0 from a missing one.
  input.insert(QStringLiteral("locationUnknown"), horoscope.locationUnknown());
  input.insert(QStringLiteral("houseSystem"), chartViewOptions().getHouseSystem(configuration).id());
  input.insert(QStringLiteral("objects"), QJsonObject{{QStringLiteral("planets"), shareVisibleIds<TPlanet>(configuration)},
                                                      {QStringLiteral("axes"), shareVisibleIds<TAxisPoint>(configuration)},
                                                      {QStringLiteral("asteroids"), shareVisibleIds<TAsteroid>(configuration)},
                                                      {QStringLiteral("points"), shareVisibleIds<TSensitivePoint>(configuration)},
                                                      {QStringLiteral("aspects"), shareVisibleIds<TAspect>(configuration)}});
  return {{QStringLiteral("input"), input}, {QStringLiteral("options"), QJsonObject{{QStringLiteral("size"), 4096}}}};
}

QString shareWebBaseUrl() {
  const QString site = QStringLiteral(MERIDOVA_WEBSITE_URL);
  // The build-time site is used when the environment gives no address; trailing slashes are then
  // cut from whichever was taken.
  QString base = webAddressFromEnvironment("MERIDOVA_SHARE_WEB_URL", site).value_or(QUrl(site)).toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}
