#include "core/config/backend_address.h"

#include "core/config/build_config.h"
#include "core/utils/logger.h"

QUrl backendUrl() {
  const QString given = qEnvironmentVariable("MERIDOVA_BACKEND_URL").trimmed();
  if (!given.isEmpty()) {
    const QUrl url(given, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (url.isValid() && web && !url.host().isEmpty()) return url;
    logger().app().e(QStringLiteral("MERIDOVA_BACKEND_URL is not an http or https address; using ") +
                     QStringLiteral(MERIDOVA_BACKEND_URL));
  }
  return QUrl(QStringLiteral(MERIDOVA_BACKEND_URL));
}

QString backendAnonKey() {
  const QString given = qEnvironmentVariable("MERIDOVA_BACKEND_ANON_KEY").trimmed();
  return given.isEmpty() ? QStringLiteral(MERIDOVA_BACKEND_ANON_KEY) : given;
}
