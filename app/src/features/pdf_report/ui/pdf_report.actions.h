// The report actions of the share and export page: choose the sections and build the report, then save it to
// a file the user picks or print it. A failed write or print is shown to the user; a cancelled dialog ends
// the action silently.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "features/pdf_report/domain/pdf_builder.h"

class ChartNotifier;
class HoroscopeThemeNotifier;
class QPrinter;
class QWidget;
class TMessageToast;

struct TPdfReportActions {
  // Unset members fall back to the global providers and the system's dialogs.
  ChartNotifier* chart = nullptr;
  HoroscopeThemeNotifier* themes = nullptr;
  TMessageToast* toast = nullptr;
  // Asks where to save (the suggested file name given); empty when cancelled.
  std::function<QString(QWidget* context, const QString& suggestedName)> chooseSavePath;
  // Lets the user set up the printer; false when cancelled.
  std::function<bool(QWidget* context, QPrinter& printer)> choosePrinter;
  // Shows the selection dialog; by default TPdfContentSelectionDialog::show.
  std::function<QFuture<QVariant>(QWidget* context, std::function<QFuture<TPdfReport>(const TPdfContentSelection&)>)>
      showSelection;

  // The report of the open chart, or nothing when no chart is loaded or the user cancels.
  QFuture<std::optional<TPdfReport>> showContentSelectionDialog(QWidget* context) const;
  // Builds the report and saves it as "<name>.pdf" where the user chooses.
  QFuture<void> createPdf(QWidget* context, const QList<THoroscope>& horoscopes) const;
  // Builds the report and prints it on A4 under the job name "<name>".
  QFuture<void> print(QWidget* context, const QList<THoroscope>& horoscopes) const;
};

// The first horoscope's name with every blank replaced by "_" (an event's display name when it has none).
QString pdfReportBaseName(const QList<THoroscope>& horoscopes);

// Writes the whole file or nothing: the bytes go to a temporary file beside the target, which replaces the
// target only once complete. Answers the reason when it fails.
std::optional<QString> writePdfFile(const QString& path, const QByteArray& bytes);
