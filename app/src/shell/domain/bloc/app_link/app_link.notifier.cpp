/*
 * Converts each incoming link to a route by its scheme, then either publishes it as a share link,
 * asks the backend about it, or hands it to the router. A web share link is the indirect case: the
 * backend's answer comes back through handleIncomingLink as a link of its own. Share parameters
 * become a new state at once, or wait in m_pending until both the configuration and the theme have
 * been reported loaded. The last route is remembered briefly to drop repeats, and routes made from
 * file and content links are kept so that chosenFileReference can recognise them.
 */
#include "shell/domain/bloc/app_link/app_link.notifier.h"

#include <QPointer>
#include <QRegularExpression>

#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"

#include "shell/data/app_link/app_link.service.h"
#include "core/errors/error.service.h"
#include "core/errors/general_error.strings.h"
#include "shell/domain/router/router.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "uikit/frame.h"
#include "core/utils/log_mark.h"
#include "core/utils/logger.h"
#include "core/utils/timer.h"

namespace {

// Counted from the last navigation, not from the last repeat: a dropped link does not restart the
// timer. With the same route at 0, 1.5 and 2.5 seconds, the second is dropped and the third is
// followed.
constexpr int kAppLinkDuplicateMs = 2000;
// chosenFileReference cuts off exactly this many characters, so both converters must build their
// routes with this same prefix.
const QString kAppLinkImportRoute = QStringLiteral("/horoscopes/import?file=");

// An empty route stays empty, so that each caller can choose its own fallback for it.
QString appLinkWithLeadingSlash(QString route) {
  if (!route.isEmpty() && !route.startsWith(QLatin1Char('/'))) route.prepend(QLatin1Char('/'));
  return route;
}

}  // namespace

AppLinkNotifier::AppLinkNotifier(std::shared_ptr<TAppLinkService> service, std::shared_ptr<TErrorService> errors,
                                 RouteTarget goTo, ShareOpener openShare, QObject* parent)
    : TNotifier(TAppLinkInitial{}, parent),
      m_service(std::move(service)),
      m_errors(std::move(errors)),
      m_goTo(std::move(goTo)),
      m_openShare(std::move(openShare)),
      m_lastRouteTimer(new TTimer(this)) {
  // The provider is read when a route is followed, not while this notifier is being built.
  if (!m_goTo) m_goTo = [](const QString& route) { readProvider(routerProvider).go(route); };
  if (!m_openShare)
    m_openShare = [](const QString& id) { return readProvider(supabaseDataSourceProvider).openChartShare(id); };
  m_lastRouteTimer->setSingleShot(true);
  m_lastRouteTimer->setInterval(kAppLinkDuplicateMs);
  connect(m_lastRouteTimer, &TTimer::timeout, this, [this] { m_lastRoute.reset(); });
  // Comes last, because a link that arrives needs the callbacks and the timer set up above.
  initialize();
}

void AppLinkNotifier::initialize() {
  try {
    m_service->start();
  } catch (...) {
    // Without the service the platform's links are not heard, but links given directly to
    // handleIncomingLink still work.
    logger().app().d(QStringLiteral("App link service is not available: ") + errorText(std::current_exception()));
    return;
  }
  handleInitialLink();
  connect(m_service.get(), &TAppLinkService::linkReceived, this, [this](const QString& link) {
    logger().app().d(QStringLiteral("uri: ") + forLog(link));
    handleIncomingLink(link);
  });
}

void AppLinkNotifier::handleInitialLink() {
  QPointer<AppLinkNotifier> self(this);
  continueWhileAlive(m_service->initialLink(), this, [self](const std::optional<QString>& link) {
              if (!link) return;
              logger().app().d(QStringLiteral("Found initial link: ") + forLog(*link));
              const QString found = *link;
              // The notifier may be gone by the time the posted call runs, so it is held by a
              // QPointer that is checked there.
              postFrame([self, found] {
                if (self) self->handleIncomingLink(found);
              });
            })
      // A handler taking std::exception_ptr would only catch a thrown exception_ptr; this one sees every failure.
      .onFailed([] {
        logger().app().e(QStringLiteral("Error handling initial link: ") + errorText(std::current_exception()));
      });
}

QString AppLinkNotifier::forLog(const QString& link) {
  // A configuration's or theme's "id" and a web share's id open that record to whoever has the link, as a
  // token does.
  static const QRegularExpression secret(
      QStringLiteral("(^|[?&#;])((?:access_|refresh_|provider_)?token(?:_hash)?|code|otp|id)=[^&#;]*"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression webShareId(QStringLiteral("(/share/)[^/?&#;]+"));
  QString shown = link;
  // Group 1 puts back the delimiter and group 2 the name: "?id=42&tts=1" becomes "?id=", the mark
  // and "&tts=1". A name that only ends in one of the words, such as "zipcode", does not match.
  shown.replace(secret, QStringLiteral("\\1\\2=") + QLatin1String(kLogSecretMark));
  return shown.replace(webShareId, QStringLiteral("\\1") + QLatin1String(kLogSecretMark));
}

// Only the path is kept, percent-decoded: "/tmp/a.json" gives
// "/horoscopes/import?file=/tmp/a.json".
QString AppLinkNotifier::handleFileLink(const QUrl& link) {
  return kAppLinkImportRoute + link.path().remove(QStringLiteral("file://"));
}

// Unlike a file link, a content link is kept whole, since its scheme and authority are needed to
// find the document.
QString AppLinkNotifier::handleContentLink(const QUrl& link) { return kAppLinkImportRoute + link.toString(); }

// The host serves as the first part of the route: host "horoscopes", path "/edit" and query "id=5"
// give "/horoscopes/edit?id=5". QUrl turns the host into lower case, and a fragment is dropped.
QString AppLinkNotifier::handleMeridovaLink(const QUrl& link) {
  QString route = link.host();
  // Stays encoded because the route is parsed as a URL again later; a decoded "%3F" in the path
  // would start a query there.
  const QString path = link.path(QUrl::FullyEncoded);
  if (!path.isEmpty() && path != QLatin1String("/")) route += path;
  const QString query = link.query(QUrl::FullyEncoded);
  if (!query.isEmpty()) route += QLatin1Char('?') + query;
  route = appLinkWithLeadingSlash(route);
  if (route.isEmpty() || route == QLatin1String("/")) return QStringLiteral("/horoscopes");
  return route;
}

// A fragment wins over path and query: a web link ending in "#/chart?id=5" gives "/chart?id=5",
// whatever stands before the "#". Every scheme without a converter of its own comes here too.
QString AppLinkNotifier::handleWebLink(const QUrl& link) {
  QString route = link.fragment(QUrl::FullyEncoded);
  if (route.isEmpty()) {
    route = link.path(QUrl::FullyEncoded);
    const QString query = link.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) route += QLatin1Char('?') + query;
  }
  route = appLinkWithLeadingSlash(route);
  return route.isEmpty() ? QStringLiteral("/") : route;
}

void AppLinkNotifier::handleIncomingLink(const QString& link) {
  try {
    logger().app().d(QStringLiteral("Handling link: ") + forLog(link));
    const QUrl url(link);
    // QUrl counts an empty link as invalid as well, so it ends in the log instead of opening "/".
    if (!url.isValid()) throw std::runtime_error(("Not a link: " + url.errorString()).toStdString());
    const QString scheme = url.scheme().toLower();
    QString route;
    // File and content routes are stored before they are gone to, so that chosenFileReference
    // already knows the location when the opened page asks.
    if (scheme == QLatin1String("file"))
      m_fileRoutes.insert(route = handleFileLink(url));
    else if (scheme == QLatin1String("content"))
      m_fileRoutes.insert(route = handleContentLink(url));
    else if (scheme == QLatin1String("meridova"))
      route = handleMeridovaLink(url);
    else
      route = handleWebLink(url);

    // The backend's answer has our own scheme, so leaving that scheme out keeps an answer from
    // starting another request.
    if (scheme != QLatin1String("meridova") && openWebShareLink(route)) return;
    // Share links leave before the duplicate check, so opening one twice in quick succession
    // publishes it twice.
    if (handleShareLink(route)) return;
    if (m_lastRoute == route) {
      logger().app().d(QStringLiteral("Skipping duplicate link: ") + forLog(route));
      return;
    }
    m_lastRoute = route;
    m_lastRouteTimer->start();
    logger().app().d(QStringLiteral("Going to route: ") + forLog(route));
    m_goTo(route);
  } catch (...) {
    // QUrl's message for an invalid link can quote the link itself, so the error text is masked
    // too.
    logger().app().e(QStringLiteral("Error handling deep link: ") + forLog(errorText(std::current_exception())));
  }
}

// The location must equal a stored route character for character; the result is what follows the
// prefix, such as "/tmp/a.json".
std::optional<QString> AppLinkNotifier::chosenFileReference(const QString& location) const {
  if (!m_fileRoutes.contains(location)) return std::nullopt;
  return location.mid(kAppLinkImportRoute.size());
}

bool AppLinkNotifier::handleShareLink(const QString& route) {
  if (!route.contains(QLatin1String("/share?"))) return false;
  const THoroscopeQuery parameters = decodeHoroscopeLinkQuery(QUrl(route).query(QUrl::FullyEncoded));
  // With no parameters the route is not taken as a share link, and handleIncomingLink goes on to
  // navigate to it.
  if (parameters.isEmpty()) return false;
  if (m_configurationLoaded && m_themeLoaded) {
    emitHoroscopeReceived(parameters);
  } else {
    // There is a single slot: a newer share link replaces one that is still waiting.
    m_pending = parameters;
    QStringList shown;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) shown << it.key() + QLatin1Char('=') + it.value();
    logger().app().d(QStringLiteral("Storing pending event link: {") + shown.join(QStringLiteral(", ")) + QLatin1Char('}'));
  }
  return true;
}

// Takes "/share/abc-1" with or without a final slash; "/share?..." does not match and is left to
// handleShareLink. True means that the link was taken, not that the backend has answered.
bool AppLinkNotifier::openWebShareLink(const QString& route) {
  static const QRegularExpression webShare(QStringLiteral("^/share/([0-9A-Za-z-]+)/?$"));
  const QRegularExpressionMatch match = webShare.match(QUrl(route).path());
  if (!match.hasMatch()) return false;
  continueWhileAlive(guarded<QString>([&] { return m_openShare(match.captured(1)); }), this, [this](QFuture<QString> done) {
    try {
      // The future has finished by now, so this does not block; it rethrows a failed request into
      // the catch below.
      done.waitForFinished();
      if (done.resultCount() == 0) return;  // cancelled: nothing to do
      const QString link = done.result();
      // Only an app link of our own scheme is taken, so an answer cannot lead to another web link.
      if (QUrl(link).scheme().toLower() != QLatin1String("meridova")) throw std::runtime_error("Not an app link");
      handleIncomingLink(link);
    } catch (...) {
      logger().app().e(QStringLiteral("Error handling web share link: ") + errorText(std::current_exception()));
      m_errors->sendError(TGeneralErrorStrings::invalid_link);
    }
  });
  return true;
}

void AppLinkNotifier::notifyHoroscopeConfigurationLoaded() {
  m_configurationLoaded = true;
  processPendingEventIfReady();
}

void AppLinkNotifier::notifyHoroscopeThemeLoaded() {
  m_themeLoaded = true;
  processPendingEventIfReady();
}

// Runs after either report, in whatever order they come. The flags are never set back, so once
// both are set, share links no longer use the slot.
void AppLinkNotifier::processPendingEventIfReady() {
  if (!m_configurationLoaded || !m_themeLoaded || !m_pending) return;
  logger().app().d(QStringLiteral("Processing the pending share link"));
  // Copied and cleared before publishing, so that a listener that calls back into this notifier
  // cannot publish the same link again.
  const THoroscopeQuery pending = *m_pending;
  m_pending.reset();
  emitHoroscopeReceived(pending);
}

void AppLinkNotifier::emitHoroscopeReceived(const THoroscopeQuery& parameters) {
  m_errors->tryCall(
      [&] {
        const THoroscopeQueryParams params(parameters);
        const THoroscopeType type = params.getHoroscopeType();
        std::optional<THoroscope> transit;
        if (parameters.contains(QStringLiteral("tts"))) {
          // A broken transit part only drops the transit.
          try {
            transit = THoroscope::fromQueryParameters(parameters, THoroscopeType::transit);
          } catch (...) {
            transit.reset();
          }
        }
        const QDateTime now = QDateTime::currentDateTime();
        // An event link carries only the event's id and perhaps a transit, so no horoscope is
        // built from its parameters.
        if (type == THoroscopeType::event) {
          setState(TAppLinkEventReceived{params.getEventId(), transit, now, ++m_serial});
          return;
        }
        std::optional<THoroscope> horoscope = THoroscope::fromQueryParameters(parameters, type);
        if (!horoscope) throw std::runtime_error("Could not create horoscope from query parameters");
        setState(TAppLinkHoroscopeReceived{*horoscope, transit, now, ++m_serial});
      },
      {.onError =
           [this](const std::exception_ptr& error, const QString&) {
             logger().app().e(QStringLiteral("Error handling event link: ") + errorText(error));
             // The user gets this general text instead of the raw error, hence showError is off
             // below.
             m_errors->sendError(TGeneralErrorStrings::invalid_link);
           },
       .showError = false});
}

const TProvider<AppLinkNotifier> appLinkProvider{
    "appLinkProvider", [](TServiceContainer& container) {
      return std::make_shared<AppLinkNotifier>(container.readShared(appLinkServiceProvider),
                                               container.readShared(errorServiceProvider));
    }};
