// Addresses of the product's web pages, with built-in fall-backs per language.
#pragma once

#include <QFuture>
#include <QLocale>
#include <QUrl>
#include <functional>

// The built-in address for a key ("homepage", "privacy", "terms", "impressum", "contact"); empty for others.
QString websiteFallbackURL(const QString& key, const QLocale& locale);

QFuture<QString> getWebsiteURL(const QString& key, const QLocale& locale);
QFuture<QUrl> getContactURL(const QLocale& locale);
QFuture<QUrl> getImpressumURL(const QLocale& locale);
QFuture<QUrl> getPrivacyPolicyURL(const QLocale& locale);
QFuture<QUrl> getTermsAndConditionsURL(const QLocale& locale);
QFuture<QString> getStoreURL(const QLocale& locale);
// An http(s) address with a host.
bool isWebURL(const QUrl& url);
// Opens a web address in the system's browser; any other address is refused (false).
bool launchExternalURL(const QUrl& url);

// The app URL repository registers its lookup here when it is built; until then the fall-backs answer.
using TWebsiteUrlLookup = std::function<QFuture<QString>(const QString& key, const QLocale& locale, const QString& fallback)>;
void setWebsiteUrlLookup(TWebsiteUrlLookup lookup);
