// A round icon button (back arrows, close buttons, toggles): the icon on a circular state layer.
#pragma once

#include "uikit/widgets/interactive_button.h"
#include <functional>
#include <optional>

#include "uikit/design/theme_data.h"
#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class TIconButton : public TInteractiveButton {
  Q_OBJECT
 public:
  using ColorOf = std::function<QColor(const QWidget* button)>;

  // Without a colour the icon takes the theme's on-surface-variant colour.
  TIconButton(TIcon icon, TTranslatable tooltip = {}, double iconSize = 24, double padding = 8,
              QWidget* parent = nullptr);

  void setIcon(TIcon icon);
  // The tool tip (and accessible name), in the language of the moment.
  void setTooltip(TTranslatable tooltip);
  const TIcon& tIcon() const { return m_icon; }
  void setColorOf(ColorOf color);
  QColor iconColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTooltip();

  TIcon m_icon;
  TTranslatable m_tooltip;
  ColorOf m_color;
  double m_iconSize;
  double m_padding;
};
