/*
 * Prepares horoscopes for an AAF file and writes it. The split comes first: the later steps take
 * what they are given and do not look for dates before the Common Era again.
 */
#include "features/import_export/domain/aaf_export.h"

#include <QSaveFile>
#include <QStringList>
#include <stdexcept>

#include "features/import_export/data/aaf_record.model.h"
#include "features/import_export/domain/horoscope_aaf.h"

TAafExportSplit splitAafExport(const QList<THoroscope>& horoscopes) {
  TAafExportSplit split;
  for (const THoroscope& horoscope : horoscopes) (horoscope.isBce() ? split.bce : split.exportable).append(horoscope);
  return split;
}

QString aafDisplayName(const THoroscope& horoscope) {
  return horoscope.horoscopeType() == THoroscopeType::event ? horoscope.getFullName() : horoscope.name();
}

QString aafExportText(const QList<THoroscope>& exportable) {
  QStringList records;
  for (const THoroscope& horoscope : exportable) {
    // Only an event passes a name of its own; for the others the conversion gets none.
    const std::optional<QString> name = horoscope.horoscopeType() == THoroscopeType::event
                                            ? std::optional<QString>(aafDisplayName(horoscope))
                                            : std::nullopt;
    records << horoscopeToAAFRecord(horoscope, name).toAAF();
  }
  return records.join(QLatin1Char('\n'));
}

QString aafSuggestedFileName(const QList<THoroscope>& exportable) {
  // Covers the empty list too, so first() below runs only when there is exactly one horoscope.
  if (exportable.size() != 1) return QStringLiteral("horoscopes_export.aaf");
  return aafDisplayName(exportable.first()).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".aaf");
}

QString aafExportPath(const QString& chosen) {
  return chosen.endsWith(QLatin1String(".aaf")) ? chosen : chosen + QStringLiteral(".aaf");
}

void writeAafFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file that commit() puts in place of the target, so a failure
  // in any of the three steps leaves an existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error(("Cannot write " + path + ": " + file.errorString()).toStdString());
}
