/*
 * Reads single columns and JSON keys of a stored filter row and checks them strictly. A reader
 * either returns a usable value or leaves through bad(), whose exception readRecords catches for
 * each row, so one unreadable row does not stop the others.
 */
#include "features/filters/data/filter_row_form.h"

#include <QJsonDocument>
#include <exception>
#include <stdexcept>

#include "core/utils/error_text.h"
#include "core/utils/logger.h"

namespace filter_row {

void bad(const QString& what) { throw std::invalid_argument(what.toStdString()); }

// The new id is not written back, so reading the same row without an id twice gives two different
// ids.
QString id(const QVariantMap& row) {
  const QVariant id = row.value(QStringLiteral("id"));
  return id.isNull() ? newFilterId() : id.toString();
}

// An absent column gives an invalid QVariant, whose type is not QString, so one test covers
// missing and wrong type. A number is not converted, and an empty text passes.
QString requiredText(const QVariantMap& row, const char* key) {
  const QVariant value = row.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString) bad(QStringLiteral("\"%1\" is missing or not a text").arg(key));
  return value.toString();
}

// Dereferencing after the check relies on bad() never returning.
TAstroDateTime requiredTime(const QVariantMap& row, const char* key) {
  const auto time = TAstroDateTime::tryParseIso8601(requiredText(row, key));
  if (!time) bad(QStringLiteral("\"%1\" is no ISO-8601 time").arg(key));
  return *time;
}

bool enabled(const QVariantMap& row) {
  const QVariant enabled = row.value(QStringLiteral("enabled"));
  if (enabled.typeId() == QMetaType::Bool) return enabled.toBool();
  // Text is excluded because "1" would convert to 1. So the number 1 is on, while 2, "1" and a
  // missing value are off.
  return enabled.canConvert<qlonglong>() && enabled.typeId() != QMetaType::QString && enabled.toLongLong() == 1;
}

// Broken JSON gives a null document and a list gives an array document; neither is an object, so
// both end in the same error. An empty object passes.
QJsonObject data(const QVariantMap& row) {
  const QJsonDocument document = QJsonDocument::fromJson(requiredText(row, "data").toUtf8());
  if (!document.isObject()) bad(QStringLiteral("\"data\" is no JSON object"));
  return document.object();
}

// Both tests are needed: value() of a missing key is undefined, which isNull() does not count as
// null.
bool isAbsent(const QJsonObject& data, const char* key) {
  return !data.contains(QLatin1String(key)) || data.value(QLatin1String(key)).isNull();
}

QString requiredDataText(const QJsonObject& data, const char* key) {
  const QJsonValue value = data.value(QLatin1String(key));
  if (!value.isString()) bad(QStringLiteral("\"%1\" is missing or not a text").arg(key));
  return value.toString();
}

QString jsonText(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Call it from inside a catch block; elsewhere current_exception() is empty and there is no reason
// to log.
void logSkipped(const QString& prefix) { logger().data().e(prefix + errorText(std::current_exception())); }

}  // namespace filter_row
