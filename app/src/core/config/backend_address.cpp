/*
 * Picks the backend's address and key, preferring a usable environment variable over the value
 * built in.
 */
#include "core/config/backend_address.h"

#include "core/config/build_config.h"
#include "core/utils/logger.h"

std::optional<QUrl> webAddressFromEnvironment(const char* variable, const QString& fallback) {
  const QString given = qEnvironmentVariable(variable).trimmed();
  if (given.isEmpty()) return std::nullopt;
  const QUrl url(given, QUrl::StrictMode);
  // "myhost:8080" is refused, as "myhost" is read as its scheme.
  const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
  if (url.isValid() && web && !url.host().isEmpty()) return url;
  logger().app().e(QString::fromLatin1(variable) + QStringLiteral(" is not an http or https address; using ") + fallback);
  return std::nullopt;
}

QUrl backendUrl() {
  return webAddressFromEnvironment("MERIDOVA_BACKEND_URL", QStringLiteral(MERIDOVA_BACKEND_URL))
      .value_or(QUrl(QStringLiteral(MERIDOVA_BACKEND_URL)));
}

QString backendAnonKey() {
  // A variable holding only spaces counts as unset, as it does for the address.
  const QString given = qEnvironmentVariable("MERIDOVA_BACKEND_ANON_KEY").trimmed();
  return given.isEmpty() ? QStringLiteral(MERIDOVA_BACKEND_ANON_KEY) : given;
}
