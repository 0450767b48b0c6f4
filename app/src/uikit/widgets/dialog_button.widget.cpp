/*
 * Maps the options of a dialog button onto those of TButton and connects the action to its click.
 */
#include "uikit/widgets/dialog_button.widget.h"

TDialogButton::TDialogButton(Options options, QWidget* parent)
    : TButton(labelOf(options), buttonOptions(options), parent) {
  setEnabled(bool(options.onPressed));
  if (options.onPressed) connect(this, &QAbstractButton::clicked, this, [fn = options.onPressed] { fn(); });
}

TTranslatable TDialogButton::labelOf(const Options& options) {
  if (options.plainLabel) return asTranslatable(*options.plainLabel);
  if (options.label) return *options.label;
  return TTranslatable();
}

TButton::Options TDialogButton::buttonOptions(const Options& options) {
  TButton::Options o;
  o.variant = options.outlined ? Variant::outlined : Variant::filled;
  o.destructive = options.destructive;
  o.icon = options.icon;
  o.minimumWidth = kMinimumWidth;
  // An icon narrows the left padding from 24 to 16; the right side stays at 24 either way.
  o.padding = QMarginsF(options.icon ? 16 : 24, 0, 24, 0);
  return o;
}
