// The button of dialogs: filled or outlined, optionally destructive (error colour) and with an icon;
// at least 125 wide. Without an action it is disabled.
#pragma once

#include <functional>
#include <optional>

#include "uikit/widgets/button.widget.h"

class TDialogButton : public TButton {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 125;

  struct Options {
    // The plain label wins over the translatable one; with neither the label is empty.
    std::optional<TTranslatable> label;
    std::optional<QString> plainLabel;
    std::optional<TIcon> icon;
    std::function<void()> onPressed;
    bool destructive = false;
    bool outlined = false;
  };

  explicit TDialogButton(Options options, QWidget* parent = nullptr);

 private:
  static TTranslatable labelOf(const Options& options);
  static TButton::Options buttonOptions(const Options& options);
};
