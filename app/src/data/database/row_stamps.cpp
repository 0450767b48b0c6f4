/*
 * Orders two time stamps and, from that order, decides whether a write may replace a stored row.
 */
#include "data/database/row_stamps.h"

#include <QDateTime>

int compareRowStamps(const QString& a, const QString& b) {
  const auto isPlain = [](const QString& s) { return s.size() == 24 && s.endsWith(QLatin1Char('Z')); };
  // With equal widths and the largest unit first, text order is also time order, so no parsing is
  // needed.
  if (isPlain(a) && isPlain(b)) return a.compare(b);
  const QDateTime ta = QDateTime::fromString(a, Qt::ISODateWithMs), tb = QDateTime::fromString(b, Qt::ISODateWithMs);
  if (!ta.isValid() || !tb.isValid()) return ta.isValid() ? 1 : tb.isValid() ? -1 : 0;
  return ta < tb ? -1 : ta > tb ? 1 : 0;
}

bool stampAdvances(const QString& stored, const QString& incoming) {
  return incoming.isEmpty() || compareRowStamps(incoming, stored) > 0;
}
