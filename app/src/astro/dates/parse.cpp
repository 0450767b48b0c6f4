/*
 * Turns loosely typed values into the type a caller wants, giving a default, zero or no value
 * where that fails. Each function tests the stored type first, so the same content can convert
 * differently: the number 3.7 gives the integer 3, the text "3.7" gives 0. Date-times in text form
 * pass through two readers, ISO-8601 first.
 */
#include "astro/dates/parse.h"

#include "astro/dates/astro_date.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {
// Bool is not among them, so safeParseInt and safeParseDouble give 0 for true.
bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}
bool isFloating(const QVariant& v) {
  return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }
}  // namespace

bool safeParseBool(const QVariant& value, bool defaultValue) {
  if (!value.isValid() || value.isNull()) return defaultValue;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (isInteger(value)) return value.toLongLong() != 0;
  if (isFloating(value)) return value.toDouble() != 0.0;
  if (isText(value)) {
    const QString t = value.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0")) return false;
  }
  // Text outside the six accepted words ends here: "yes" or "2" gives the default, although the
  // integer 2 counts as true.
  return defaultValue;
}

int safeParseInt(const QVariant& value) {
  if (isInteger(value)) return int(value.toLongLong());
  if (isText(value)) {
    bool ok = false;
    const int parsed = value.toString().trimmed().toInt(&ok);
    return ok ? parsed : 0;
  }
  if (isFloating(value)) {
    const double d = value.toDouble();
    // These checks come before the cast, which is undefined for NaN, infinities and values outside
    // int: 3e9 gives 2147483647, while -2.7 passes and gives -2.
    if (!std::isfinite(d)) return 0;
    if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(std::trunc(d));
  }
  return 0;
}

double safeParseDouble(const QVariant& value) {
  if (isFloating(value)) return value.toDouble();
  if (isInteger(value)) return double(value.toLongLong());
  if (isText(value)) {
    bool ok = false;
    // Reads the C locale's form whatever the user's language: "1.5" is 1.5, while "1,5" fails and
    // gives 0.
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? parsed : 0.0;
  }
  return 0.0;
}

QString safeParseString(const QVariant& value, const QString& defaultValue) {
  if (!value.isValid() || value.isNull()) return defaultValue;
  if (isText(value)) return value.toString();
  // QVariant's toString gives an empty text for a map or list, so these are written as compact
  // JSON.
  if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
  return value.toString();
}

std::optional<QVariantMap> safeParseJson(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject().toVariantMap();
  if (!isText(value)) return std::nullopt;
  const QString text = value.toString();
  // Nothing is trimmed, so text with a leading blank is refused. An array passes this check but is
  // refused below, as only an object becomes a map.
  if (text.isEmpty() || !(text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('[')))) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object().toVariantMap();
}

std::optional<TAstroDateTime> safeParseDateTime(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<TAstroDateTime>()) return value.value<TAstroDateTime>();
  if (value.typeId() == QMetaType::QDateTime) {
    const QDateTime dateTime = value.toDateTime();
    if (!dateTime.isValid()) return std::nullopt;
    // Read from outside (a database row): its year is checked before any arithmetic. Qt counts 1 BCE as -1.
    const int year = dateTime.date().year();
    // Qt's -1 is year 0 here, so Qt's -3000 becomes -2999 and is accepted, while -3001 is refused.
    if (!TAstroDateTime::isSupportedYear(year < 0 ? year + 1 : year)) return std::nullopt;
    return TAstroDateTime::fromQDateTime(dateTime);
  }
  if (!isText(value)) return std::nullopt;
  const QString text = value.toString();
  if (text.isEmpty()) return std::nullopt;
  if (auto parsed = TAstroDateTime::tryParseIso8601(text)) return parsed;
  // This reader throws on text it cannot read; the catch turns that into an absent value.
  try {
    return AstroDate::parseToDateTime(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// JSON has no date type, so only text can give a moment here; a number or null gives none.
std::optional<TAstroDateTime> safeParseDateTime(const QJsonValue& value) { return safeParseDateTime(value.toVariant()); }
