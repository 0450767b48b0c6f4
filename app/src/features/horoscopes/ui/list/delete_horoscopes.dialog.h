// Asks before horoscopes are deleted; closes with true (Delete) or false (Cancel).
#pragma once

#include <QFuture>
#include <optional>

#include "uikit/widgets/ok_cancel.dialog.h"

class TDeleteHoroscopesDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  // With a name: that horoscope; with deleteAll: every horoscope; else the selected ones.
  explicit TDeleteHoroscopesDialog(std::optional<QString> name = std::nullopt, bool deleteAll = false, QWidget* parent = nullptr);

  static TTranslatable titleFor(const std::optional<QString>& name);
  static TTranslatable textFor(const std::optional<QString>& name, bool deleteAll);
  // Opens it over the window of `context`; a dismissed dialog answers false.
  static QFuture<bool> ask(QWidget* context, std::optional<QString> name = std::nullopt, bool deleteAll = false);
};
