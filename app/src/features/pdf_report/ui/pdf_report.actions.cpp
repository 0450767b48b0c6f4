/*
 * Builds a chart report from the sections the user picks, then writes it to a file or paints it on
 * a printer. Both ways begin with showContentSelectionDialog, which puts copies of the loaded
 * chart and its theme into a build callback and hands the finished report back as an optional.
 * Saving uses the report's bytes, printing its payload. The steps run after the calling method has
 * returned, so they work on a copy of the actions and check a QPointer to the page before going
 * on.
 */
#include "features/pdf_report/ui/pdf_report.actions.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include "core/native_plugins/native_plugins.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "core/utils/timer.h"
#include "features/pdf_report/domain/pdf_document.h"
#include "features/pdf_report/pdf_report.strings.h"
#include "features/pdf_report/ui/pdf_content_selection.dialog.h"
#include "features/settings/settings.h"
#include "uikit/widgets/file_dialogs.h"
#include "uikit/widgets/message_toast.widget.h"
#include "uikit/widgets/provided.h"

namespace {

QFuture<std::optional<QString>> pdfActionsChooseSavePath(const TPdfReportActions& actions, QWidget* context,
                                                         const QString& suggestedName) {
  // The injected chooser answers at once with a plain string, the default dialog with a future.
  // The plain answer is wrapped in a finished future, its empty string turned into nullopt, so
  // callers handle one form only.
  if (!actions.chooseSavePath)
    return TFileDialogs::saveFile()(context, suggestedName, {QStringLiteral("PDF"), QStringLiteral("pdf")});
  const QString path = actions.chooseSavePath(context, suggestedName);
  return readyFuture(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

// The printing plug-in asks; without one (a module run without its host) Qt's dialog.
bool pdfActionsDefaultPrinter(QWidget* context, QPrinter& printer) {
  // The plug-in's answer is final: when the user cancels there, the false is returned and Qt's
  // dialog does not open as a second try.
  if (const auto printing = nativePlugins().plugin<TPrintingPlugin>()) return printing->choosePrinter(context, printer);
  QPrintDialog dialog(&printer, context);
  return dialog.exec() == QDialog::Accepted;
}

void pdfActionsToast(TMessageToast* given, QWidget* context, const QString& text, TMessageLevel level) {
  // The page can be gone by the time a step wants to report; without a widget to show it on, the
  // message is dropped.
  if (!context) return;
  providedOr(given, messageToastProvider).show(context, text, level);
}

}  // namespace

QString pdfReportBaseName(const QList<THoroscope>& horoscopes) {
  if (horoscopes.isEmpty()) return QStringLiteral("chart");
  // A name of blanks alone counts as no name, so the fallbacks run in turn: the name, the full
  // name, then "chart".
  QString name = horoscopes.first().name();
  if (name.trimmed().isEmpty()) name = horoscopes.first().getFullName();
  if (name.trimmed().isEmpty()) name = QStringLiteral("chart");
  // A name must not lead the file elsewhere.
  for (const QChar c : {u'/', u'\\', u':'}) name.replace(c, u'_');
  // "Sun/Moon: 1" becomes "Sun_Moon__1": the slash, the colon and the blank each turn into one
  // underscore.
  return name.replace(u' ', u'_');
}

std::optional<QString> writePdfFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // A short write counts as a failure just like the -1 that write() gives on an error.
  if (file.write(bytes) != bytes.size()) {
    // The reason is read before cancelWriting(), which sets an error text of its own.
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  // Buffered bytes may reach the disk only here and the rename happens here, so a successful
  // write() does not yet mean a saved file.
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

QFuture<std::optional<TPdfReport>> TPdfReportActions::showContentSelectionDialog(QWidget* context) const {
  const ChartNotifier& chartNotifier = providedOr(chart, chartProvider);
  const TChartLoadedState* loaded = loadedChart(chartNotifier.state());
  if (!loaded) return readyFuture(std::optional<TPdfReport>());
  // The report is built later, when the dialog calls back, so the state is copied instead of
  // keeping a pointer into the notifier.
  const TChartLoadedState state = *loaded;
  const auto& themeState = providedOr(themes, horoscopeThemeProvider).state();
  const THoroscopeTheme pdfTheme = pdfReportTheme(themeState.themeList, themeState.currentTheme);
  logger().ui().d(QStringLiteral("[PDF] showing content selection dialog"));
  auto build = [state, pdfTheme](const TPdfContentSelection& selection) {
    logger().ui().d(QStringLiteral("[PDF] onBuild callback invoked"));
    return TPdfBuilder(state, selection, pdfTheme).build();
  };
  QFuture<QVariant> shown = showSelection ? showSelection(context, build) : TPdfContentSelectionDialog::show(context, build);
  // A QVariant that cannot become a TPdfReport, such as an invalid one, turns into nullopt, which
  // createPdf and print take as the sign to stop.
  return shown.then([](const QVariant& result) {
    return result.canConvert<TPdfReport>() ? std::optional<TPdfReport>(result.value<TPdfReport>()) : std::nullopt;
  });
}

QFuture<void> TPdfReportActions::createPdf(QWidget* context, const QList<THoroscope>& horoscopes) const {
  QPointer<QWidget> page(context);
  // The copy lets the later steps run even if the caller's struct is gone. The notifiers and the
  // toast are copied as plain pointers and must still live by then.
  const TPdfReportActions actions = *this;
  // The step after the dialog returns a future itself; unwrap() flattens the two, so the returned
  // future ends after the save step and not when the dialog closes.
  return continueWhileAlive(showContentSelectionDialog(context), context,
                            [page, actions, horoscopes](const std::optional<TPdfReport>& report) {
    if (!report || !page) return readyFuture();
    const QString fileName = pdfReportBaseName(horoscopes) + QStringLiteral(".pdf");
    logger().ui().d(QStringLiteral("[PDF] PDF ready (") + QString::number(report->bytes.size()) +
               QStringLiteral(" bytes), saving as ") + fileName);
    return continueWhileAlive(pdfActionsChooseSavePath(actions, page, fileName), page,
                              [page, actions, bytes = report->bytes](const std::optional<QString>& path) {
      if (!path || path->isEmpty()) return;
      logger().ui().d(QStringLiteral("[PDF] saving to ") + *path);
      // The optional holds the reason of a failure, so a filled one means that nothing was saved.
      if (const auto failure = writePdfFile(*path, bytes)) {
        logger().ui().w(QStringLiteral("[PDF] saving failed: ") + *failure);
        pdfActionsToast(actions.toast, page,
                        TTranslatable(TPdfReportStrings::file_save_failed).trArgs({{QStringLiteral("reason"), *failure}}),
                        TMessageLevel::error);
        return;
      }
      logger().ui().d(QStringLiteral("[PDF] file saved"));
      pdfActionsToast(actions.toast, page, TTranslatable(TPdfReportStrings::file_saved).tr(), TMessageLevel::info);
    });
  }).unwrap();
}

QFuture<void> TPdfReportActions::print(QWidget* context, const QList<THoroscope>& horoscopes) const {
  QPointer<QWidget> page(context);
  const TPdfReportActions actions = *this;
  const QString jobName = pdfReportBaseName(horoscopes);
  // The returned future ends once the timer is set, not when the pages are printed; a failed print
  // is reported by the toast alone.
  return continueWhileAlive(showContentSelectionDialog(context), context,
                            [page, actions, jobName](const std::optional<TPdfReport>& report) {
    if (!report || !page) return;
    logger().ui().d(QStringLiteral("[PDF] print: ") + QString::number(report->bytes.size()) +
               QStringLiteral(" bytes, opening print dialog"));
    // The selection dialog closes first.
    TTimer::singleShot(200, page, [page, actions, jobName, payload = report->payload] {
      if (!page) return;
      QPrinter printer(QPrinter::HighResolution);
      printer.setDocName(jobName);
      // Full page and zero margins put the painter's origin at the corner of the paper. They are
      // set before the dialog opens, so the user's choices there come last.
      printer.setFullPage(true);
      printer.setPageLayout(
          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
      const bool chosen = actions.choosePrinter ? actions.choosePrinter(page, printer)
                                                : pdfActionsDefaultPrinter(page, printer);
      logger().ui().d(QStringLiteral("[PDF] print: dialog answered ") + (chosen ? QStringLiteral("true") : QStringLiteral("false")));
      if (!chosen) return;
      try {
        // The report is painted anew from the payload; the PDF bytes are not sent to the printer.
        paintPdfReport(printer, payload);
      } catch (const std::exception& error) {
        logger().ui().w(QStringLiteral("[PDF] print: error – ") + QString::fromUtf8(error.what()));
        pdfActionsToast(actions.toast, page, TTranslatable(TPdfReportStrings::print_failed).tr(), TMessageLevel::error);
      }
    });
  });
}
