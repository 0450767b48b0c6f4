/*
 * Offers the open and save dialogs as two replaceable functions that answer through futures. Each
 * default function asks for the file-dialog plug-in and otherwise uses the Qt version here, which
 * creates a dialog, ties a promise to its finished signal and returns while the dialog is still
 * open.
 */
#include "uikit/widgets/file_dialogs.h"

#include "core/native_plugins/native_plugins.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QScreen>
#include <memory>

namespace {

// A window-modal dialog that answers through a future and goes when it closes.
QFileDialog* fileDialogFor(QWidget* context, const QString& filter) {
  auto* dialog = new QFileDialog(context ? context->window() : nullptr);
  // The dialog deletes itself after closing, so callers keep no pointer to it; the finished
  // handlers read the selection before that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setNameFilter(filter);
  dialog->setWindowModality(Qt::WindowModal);
  // On a small screen the dialog keeps to it, its buttons in reach.
  if (const QScreen* screen = context ? context->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    // The minimum is capped as well, since it would otherwise stop the resize below: a hint of 640
    // x 480 on a 360 x 600 screen becomes 360 x 480.
    dialog->setMinimumSize(dialog->minimumSizeHint().boundedTo(room.size()));
    dialog->resize(dialog->sizeHint().boundedTo(room.size()));
  }
  return dialog;
}

}  // namespace

QString TFileDialogs::filterOf(const TFileType& type) {
  return type.label + QStringLiteral(" (*.") + type.extension + QLatin1Char(')');
}

QFuture<QStringList> TFileDialogs::qtOpenFiles(QWidget* context, const QString& filter) {
  auto promise = std::make_shared<QPromise<QStringList>>();
  promise->start();
  QFileDialog* dialog = fileDialogFor(context, filter);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // finished comes for both accepting and cancelling, so either way the future gets a result. The
  // handler shares ownership of the promise; if the dialog is destroyed with its parent before
  // finishing, the promise goes too and the future ends cancelled, without a result.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
    promise->addResult(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    promise->finish();
  });
  dialog->open();
  return promise->future();
}

QFuture<std::optional<QString>> TFileDialogs::qtSaveFile(QWidget* context, const QString& suggestedName,
                                                         const QString& filter) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFileDialog* dialog = fileDialogFor(context, filter);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->selectFile(QDir::home().filePath(suggestedName));
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
    const QStringList chosen = dialog->selectedFiles();
    promise->addResult(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QString>(chosen.first())
                                                                        : std::nullopt);
    promise->finish();
  });
  dialog->open();
  return promise->future();
}

// The file-dialog plug-in shows the dialogs; without one (a module run without its host) Qt's show here.
TFileDialogs::OpenFiles& TFileDialogs::openFiles() {
  static OpenFiles hook = [](QWidget* context, const TFileType& type) {
    // Looked up at each call, not when the hook is made, so a plug-in registered later is still
    // found.
    if (const auto plugin = nativePlugins().plugin<TFileDialogPlugin>()) return plugin->chooseFilesToOpen(context, filterOf(type));
    return qtOpenFiles(context, filterOf(type));
  };
  return hook;
}

TFileDialogs::SaveFile& TFileDialogs::saveFile() {
  static SaveFile hook = [](QWidget* context, const QString& suggestedName, const TFileType& type) {
    if (const auto plugin = nativePlugins().plugin<TFileDialogPlugin>())
      return plugin->chooseSaveLocation(context, suggestedName, filterOf(type));
    return qtSaveFile(context, suggestedName, filterOf(type));
  };
  return hook;
}
