// The platform's file dialogs: several files to open, and a place to save one. Screens call them through
// these hooks so that tests can answer in place of a person; by default they are the file-dialog plug-in's.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// A file type as the dialogs offer it: a label and an extension without the point ("AAF files", "aaf").
struct TFileType {
  QString label;
  QString extension;
};

struct TFileDialogs {
  // The chosen files; empty when the dialog was cancelled.
  using OpenFiles = std::function<QFuture<QStringList>(QWidget* context, const TFileType& type)>;
  // The chosen path; absent when the dialog was cancelled.
  using SaveFile =
      std::function<QFuture<std::optional<QString>>(QWidget* context, const QString& suggestedName, const TFileType& type)>;

  static OpenFiles& openFiles();
  static SaveFile& saveFile();

  // Qt's window-modal dialogs, as this system's plug-in shows them. `filter` as in "AAF files (*.aaf)".
  static QString filterOf(const TFileType& type);
  static QFuture<QStringList> qtOpenFiles(QWidget* context, const QString& filter);
  static QFuture<std::optional<QString>> qtSaveFile(QWidget* context, const QString& suggestedName, const QString& filter);
};
