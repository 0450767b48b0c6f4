// Reads the query of a link back into its pairs: "+" is a blank, "%XX" a byte of UTF-8.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

inline QMap<QString, QString> linkQueryOf(const QString& link) {
  QMap<QString, QString> query;
  const auto decode = [](QString part) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()));
  };
  for (const QString& pair : link.section(QLatin1Char('?'), 1).split(QLatin1Char('&'), Qt::SkipEmptyParts))
    query.insert(decode(pair.section(QLatin1Char('='), 0, 0)), decode(pair.section(QLatin1Char('='), 1)));
  return query;
}
