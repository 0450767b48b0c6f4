// The page shown in place of a screen that cannot be shown: an unknown location, a failed guard or a
// navigation without the arguments its page needs: the title in the app bar ("Error" without one), the
// message centred ("An error occurred." without one). Its back arrow returns to the previous page or to "/".
#pragma once

#include <QWidget>
#include <optional>

#include "core/locale/translatable.h"

class TErrorPage : public QWidget {
  Q_OBJECT
 public:
  explicit TErrorPage(std::optional<TTranslatable> title = std::nullopt,
                      std::optional<TTranslatable> description = std::nullopt, QWidget* parent = nullptr);
};
