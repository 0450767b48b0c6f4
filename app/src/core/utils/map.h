// Deep equality of maps and lists, and logging of their differences on the domain channel.
#pragma once

#include <QString>
#include <QVariant>

bool isMapEqual(const QVariantMap& a, const QVariantMap& b);
bool isListEqual(const QVariantList& a, const QVariantList& b);
void printMapDifferences(const QVariantMap& a, const QVariantMap& b, const QString& label1 = QStringLiteral("Map 1"),
                         const QString& label2 = QStringLiteral("Map 2"));
void printListDifferences(const QVariantList& a, const QVariantList& b, const QString& label1,
                          const QString& label2);
