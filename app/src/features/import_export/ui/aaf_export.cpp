/*
 * Leads the user through saving horoscopes as an AAF file. The selection is first split into
 * exportable entries and those before the Common Era; depending on the split the user sees a
 * refusal, a warning to confirm, or the file dialog at once. saveAafExport does the writing for
 * both ways that go on. The widget may disappear while a dialog is open, so it is held in a
 * QPointer and tested again afterwards.
 */
#include "features/import_export/ui/aaf_export.h"

#include <QPointer>
#include <QStringList>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/message/message.model.h"
#include "core/providers/service_container.h"
#include "core/utils/async.h"
#include "features/import_export/domain/aaf_export.h"
#include "features/import_export/ui/share_export_view.strings.h"
#include "uikit/widgets/file_dialogs.h"
#include "uikit/widgets/info.dialog.h"
#include "uikit/widgets/message_toast.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"

namespace {

// Lists the horoscopes that are left out; Continue answers true, Cancel false.
class TBceAafWarningDialog : public TOkCancelDialog {
 public:
  explicit TBceAafWarningDialog(const QStringList& names)
      : TOkCancelDialog(TDialog::titleText(TShareExportViewStrings::aaf_bce_warning_title), body(names),
                        TShareExportViewStrings::continue_export, TGeneralStrings::cancel,
                        [](TDialog* d) { TDialog::close(d, true); }, [](TDialog* d) { TDialog::close(d, false); }) {}

 private:
  // The names are added to each translation of the message rather than to one finished string, so
  // the dialog text stays translatable with the list below it.
  static QWidget* body(const QStringList& names) {
    QStringList lines;
    for (const QString& name : names) lines << QStringLiteral("• ") + name;
    TTranslatable::Translations texts;
    for (const auto& [language, text] : TTranslatable(TShareExportViewStrings::aaf_bce_warning_message).translations())
      texts.append({language, text + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))});
    return TDialog::bodyText(TTranslatable::dynamic(texts));
  }
};

QFuture<void> saveAafExport(QPointer<QWidget> context, const QList<THoroscope>& exportable) {
  // The text is made before the file dialog opens, so the callback needs only this string and not
  // the horoscopes.
  const QString text = aafExportText(exportable);
  return continueWhileAlive(
      TFileDialogs::saveFile()(context, aafSuggestedFileName(exportable), {QStringLiteral("AAF files"), QStringLiteral("aaf")}),
      qApp, [context, text](const std::optional<QString>& chosen) {
        // No path was chosen: nothing is written and no message appears.
        if (!chosen) return;
        try {
          writeAafFile(aafExportPath(*chosen), text);
        } catch (...) {
          // Covers both working out the path and writing. The return keeps the success toast from
          // following an error.
          readProvider(errorServiceProvider).sendErrorForException(std::current_exception());
          return;
        }
        // Only the toast depends on the widget. The file has been written by now, even if the page
        // was closed in the meantime.
        if (context && context->isVisible())
          readProvider(messageToastProvider)
              .show(context, TTranslatable(TShareExportViewStrings::file_saved).tr(), TMessageLevel::info);
      });
}

}  // namespace

QFuture<void> exportHoroscopesAsAaf(QWidget* context, const QList<THoroscope>& horoscopes) {
  const TAafExportSplit split = splitAafExport(horoscopes);
  QPointer<QWidget> guard(context);
  if (!split.bce.isEmpty()) {
    // Nothing would remain to export, so the user is only informed. The wording follows the size
    // of the selection: one early horoscope gets the single error message, three early ones the
    // message that all are excluded.
    if (split.exportable.isEmpty()) {
      const TTranslatable message = horoscopes.size() > 1 ? TShareExportViewStrings::aaf_bce_all_excluded_message
                                                          : TShareExportViewStrings::aaf_bce_error_message;
      return TDialog::show(context, [message] {
               return new TInfoDialog(TShareExportViewStrings::aaf_bce_error_title, message);
             }).then([](const QVariant&) {});
    }
    QStringList names;
    for (const THoroscope& horoscope : split.bce) names << aafDisplayName(horoscope);
    // The continuation returns a future of its own; unwrap flattens the two, so the caller's
    // future finishes after the saving and not already when the warning closes.
    return continueWhileAlive(TDialog::show(context, [names] { return new TBceAafWarningDialog(names); }), qApp,
                              [guard, split](const QVariant& answer) {
                                // An answer that does not convert to true counts as a refusal. The
                                // widget must still exist and be visible, as it becomes the parent
                                // of the file dialog.
                                if (!answer.toBool() || !guard || !guard->isVisible()) return readyFuture();
                                return saveAafExport(guard, split.exportable);
                              })
        .unwrap();
  }
  // Reached with no early horoscopes either, thus with nothing to save: the future is finished at
  // once and no dialog opens.
  if (split.exportable.isEmpty()) return readyFuture();
  return saveAafExport(guard, split.exportable);
}
