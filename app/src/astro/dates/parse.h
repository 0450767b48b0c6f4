// Lenient parsing of values read from JSON or database rows; none of these fails.
#pragma once

#include "astro/dates/astro_date.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

bool safeParseBool(const QVariant& value, bool defaultValue = false);
int safeParseInt(const QVariant& value);
double safeParseDouble(const QVariant& value);
QString safeParseString(const QVariant& value, const QString& defaultValue = {});
std::optional<QVariantMap> safeParseJson(const QVariant& value);
// A date-time (TAstroDateTime or QDateTime) as it is; a non-empty text as ISO-8601, else as a date before year 1
// ("44-03-15 BC", "-0043-03-15"); anything else, and a text or QDateTime outside the supported years, absent.
std::optional<TAstroDateTime> safeParseDateTime(const QVariant& value);

inline bool safeParseBool(const QJsonValue& v, bool d = false) { return safeParseBool(v.toVariant(), d); }
inline int safeParseInt(const QJsonValue& v) { return safeParseInt(v.toVariant()); }
inline double safeParseDouble(const QJsonValue& v) { return safeParseDouble(v.toVariant()); }
inline QString safeParseString(const QJsonValue& v, const QString& d = {}) { return safeParseString(v.toVariant(), d); }
std::optional<TAstroDateTime> safeParseDateTime(const QJsonValue& value);
