/*
 * Walks two nested QVariant values side by side, either to answer whether they are equal or to
 * write out what differs. The print functions hand their pairs to mapDifferences or
 * listDifferences, which pass them on to compareValues; for a nested map or list that one calls a
 * print function again with longer labels, so the log follows the nesting. The equality functions
 * recurse through valuesEqual in the same way and write nothing.
 */
#include "core/utils/map.h"

#include "core/utils/logger.h"

#include <QJsonDocument>

namespace {

bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
// A QStringList counts as a list too, so it equals a QVariantList holding the same strings; both
// go through toList() before they are compared.
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

bool valuesEqual(const QVariant& a, const QVariant& b) {
  if (isMap(a) && isMap(b)) return isMapEqual(a.toMap(), b.toMap());
  if (isList(a) && isList(b)) return isListEqual(a.toList(), b.toList());
  return a == b;
}

QString show(const QVariant& v) {
  if (isMap(v) || isList(v)) return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
  if (!v.isValid() || v.isNull()) return QStringLiteral("null");
  return v.toString();
}

void log(const QString& line) { logger().domain().d(line); }

void closing() { log(QStringLiteral("End of comparison.")); }

// Writes the lines for one pair of values; returns whether anything differed.
bool compareValues(const QVariant& a, const QVariant& b, const QString& label1, const QString& label2,
                   const QString& suffix, const QString& what);

bool mapDifferences(const QVariantMap& a, const QVariantMap& b, const QString& l1, const QString& l2) {
  bool any = false;
  // Keys of the first map come first, in sorted order, then those found only in the second, so
  // each key is handled once.
  QStringList keys = a.keys();
  for (const QString& k : b.keys())
    if (!a.contains(k)) keys << k;
  for (const QString& key : keys) {
    const QString quoted = QLatin1Char('"') + key + QLatin1Char('"');
    if (!b.contains(key)) {
      log(QStringLiteral("Key %1 only exists in %2 with value: %3").arg(quoted, l1, show(a.value(key))));
      any = true;
    } else if (!a.contains(key)) {
      log(QStringLiteral("Key %1 only exists in %2 with value: %3").arg(quoted, l2, show(b.value(key))));
      any = true;
    } else {
      // The |= calls compareValues for every shared key; writing any || compareValues(...) would
      // end the log at the first difference.
      any |= compareValues(a.value(key), b.value(key), l1, l2, QLatin1Char('.') + key,
                           QStringLiteral("Value differs for key ") + quoted + QLatin1Char(':'));
    }
  }
  return any;
}

bool listDifferences(const QVariantList& a, const QVariantList& b, const QString& l1, const QString& l2) {
  // Lists of different length are reported by their sizes alone; past this check a[i] and b[i] are
  // both in range.
  if (a.size() != b.size()) {
    log(QStringLiteral("Lists differ in length: %1 has %2 elements, %3 has %4").arg(l1).arg(a.size()).arg(l2).arg(b.size()));
    return true;
  }
  bool any = false;
  for (int i = 0; i < a.size(); ++i) {
    const QString index = QString::number(i);
    any |= compareValues(a[i], b[i], l1, l2, QLatin1Char('.') + index,
                         QStringLiteral("Value differs for index ") + index + QLatin1Char(':'));
  }
  return any;
}

bool compareValues(const QVariant& a, const QVariant& b, const QString& label1, const QString& label2,
                   const QString& suffix, const QString& what) {
  if (isMap(a) && isMap(b)) {
    // A nested value gets a section of its own: key "a" of "Map 1" is printed under the label "Map
    // 1.a". Since the print functions return nothing, the result comes from a second, silent
    // comparison.
    printMapDifferences(a.toMap(), b.toMap(), label1 + suffix, label2 + suffix);
    return !isMapEqual(a.toMap(), b.toMap());
  }
  if (isList(a) && isList(b)) {
    printListDifferences(a.toList(), b.toList(), label1 + suffix, label2 + suffix);
    return !isListEqual(a.toList(), b.toList());
  }
  if (a == b) return false;
  log(what);
  log(QStringLiteral("  ") + label1 + QStringLiteral(": ") + show(a));
  log(QStringLiteral("  ") + label2 + QStringLiteral(": ") + show(b));
  return true;
}

}  // namespace

bool isMapEqual(const QVariantMap& a, const QVariantMap& b) {
  if (a.size() != b.size()) return false;
  for (auto it = a.cbegin(); it != a.cend(); ++it)
    if (!valuesEqual(it.value(), b.value(it.key()))) return false;
  return true;
}

bool isListEqual(const QVariantList& a, const QVariantList& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!valuesEqual(a[i], b[i])) return false;
  return true;
}

void printMapDifferences(const QVariantMap& a, const QVariantMap& b, const QString& label1, const QString& label2) {
  log(QStringLiteral("\nComparing ") + label1 + QStringLiteral(" with ") + label2 + QLatin1Char(':'));
  log(QStringLiteral("----------------------------------------"));
  if (!mapDifferences(a, b, label1, label2)) log(QStringLiteral("No differences found."));
  closing();
}

void printListDifferences(const QVariantList& a, const QVariantList& b, const QString& label1, const QString& label2) {
  // No heading is written here, unlike for maps.
  if (!listDifferences(a, b, label1, label2)) log(QStringLiteral("No differences found."));
  closing();
}
