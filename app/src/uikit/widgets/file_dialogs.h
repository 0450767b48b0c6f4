// The platform's file dialogs: several files to open, and a place to save one. Screens call them through
// these hooks so that tests can answer in place of a person; by default they are Qt's dialogs.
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
};
