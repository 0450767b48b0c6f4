#include "uikit/widgets/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPromise>
#include <memory>

namespace {

QString fileDialogFilter(const TFileType& type) {
  return type.label + QStringLiteral(" (*.") + type.extension + QLatin1Char(')');
}

// A window-modal dialog that answers through a future and goes when it closes.
QFileDialog* fileDialogFor(QWidget* context, const TFileType& type) {
  auto* dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setNameFilter(fileDialogFilter(type));
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

}  // namespace

TFileDialogs::OpenFiles& TFileDialogs::openFiles() {
  static OpenFiles hook = [](QWidget* context, const TFileType& type) {
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFileDialog* dialog = fileDialogFor(context, type);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
      promise->addResult(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
      promise->finish();
    });
    dialog->open();
    return promise->future();
  };
  return hook;
}

TFileDialogs::SaveFile& TFileDialogs::saveFile() {
  static SaveFile hook = [](QWidget* context, const QString& suggestedName, const TFileType& type) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFileDialog* dialog = fileDialogFor(context, type);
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
  };
  return hook;
}
