// The links a chart or a record leaves the application as: the app link, whose query carries the birth data
// itself, the import links of configurations and themes, which name the record by id, and the request body
// of a web link, which the backend stores and answers with the path of its page.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "features/horoscopes/horoscopes.h"

class THoroscopeConfiguration;
class THoroscopeTheme;

// The base address of app links and import links (build-time value, no trailing "/").
QString appLinkBaseUrl();

// "key=value" pairs joined by "&" in the map's order: UTF-8, letters, digits and "-._~" kept, a blank as
// "+", every other byte percent-encoded.
QString encodeLinkQuery(const THoroscopeQuery& parameters);

// The app link of the horoscope: typed as clock when `asClock` is set, with the transit horoscope's "t" keys
// added when one is given.
QString getShareLink(const THoroscope& horoscope, bool asClock,
                     const std::optional<THoroscope>& transitHoroscope = std::nullopt);

QString getConfigurationImportLink(const THoroscopeConfiguration& configuration);
QString getThemeImportLink(const THoroscopeTheme& theme);

// The web link's request: "input" (birth data, house system and the objects the configuration shows in the
// natal chart) and "options" with the picture size; the caller adds "options"/"ttlDays".
QJsonObject buildWebShareBody(const THoroscopeConfiguration& configuration, const THoroscope& horoscope);

// The base address of web links: the web site, or the http(s) address MERIDOVA_SHARE_WEB_URL names (a local
// backend stand-in serves the shared pages).
QString shareWebBaseUrl();
