// The AAF export of horoscopes without its dialogs: which horoscopes the format can hold (none before the
// Common Era), the file's text, the suggested file name and the extension of the chosen path.
#pragma once

#include <QList>
#include <QString>

#include "features/horoscopes/horoscopes.h"

struct TAafExportSplit {
  QList<THoroscope> bce;
  QList<THoroscope> exportable;
};

// Keeps the order within each part.
TAafExportSplit splitAafExport(const QList<THoroscope>& horoscopes);
// An event's full name, else the name alone.
QString aafDisplayName(const THoroscope& horoscope);
// One record per horoscope, joined by line feeds, no line feed at the end.
QString aafExportText(const QList<THoroscope>& exportable);
// "Anna_Maria.aaf" for one horoscope, else "horoscopes_export.aaf".
QString aafSuggestedFileName(const QList<THoroscope>& exportable);
// The path with ".aaf" appended unless it already ends so (case-sensitive).
QString aafExportPath(const QString& chosen);
// Writes the text as UTF-8 without a byte-order mark, replacing the file; throws when it cannot.
void writeAafFile(const QString& path, const QString& text);
