// The application's button: Material 3 shapes and colours from the current theme, painted by us so that
// every screen's buttons look alike. Dialog, submit and chip buttons build on it.
#pragma once

#include "uikit/widgets/interactive_button.h"
#include <QMarginsF>
#include <optional>

#include "uikit/design/button_styles.h"
#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class TButton : public TInteractiveButton {
  Q_OBJECT
 public:
  enum class Variant { filled, outlined, text, elevated, tonal };

  struct Options {
    Variant variant = Variant::filled;
    // Error colours: the background of a filled button, the foreground of the others.
    bool destructive = false;
    std::optional<TIcon> icon;
    TButtonStyle::Shape shape = TButtonStyle::Shape::stadium;
    double cornerRadius = 0;  // of a rounded rectangle
    QMarginsF padding{24, 0, 24, 0};
    int minimumWidth = 0;
    int height = 40;  // at least
  };

  TButton(TTranslatable label, Options options, QWidget* parent = nullptr);
  // The same button with the style's shape and padding.
  static Options fromStyle(const TButtonStyle& style, Variant variant);

  void setLabel(TTranslatable label);
  const TTranslatable& label() const { return m_label; }
  // The label in the current language (the shown text).
  QString labelText() const { return m_label.tr(); }
  const Options& options() const { return m_options; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The colours the button paints now.
  QColor backgroundColor() const;
  QColor foregroundColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPainterPath shapePath(const QRectF& rect) const;

  TTranslatable m_label;
  Options m_options;
};
