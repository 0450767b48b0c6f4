// A label showing a translatable text in a text style of the theme; it follows the language and the
// light/dark mode by itself.
#pragma once

#include <QLabel>
#include <QVariantMap>
#include <functional>

#include "uikit/design/theme_data.h"
#include "core/locale/translatable.h"

class QTextLayout;

class TText : public QLabel {
  Q_OBJECT
 public:
  using StyleOf = std::function<TTextStyle(const TThemeData&)>;
  using ColorOf = std::function<QColor(const TThemeData&)>;

  // A role of the text theme, e.g. TText::role(&TTextTheme::titleLarge).
  static StyleOf role(TTextStyle TTextTheme::*member);
  static ColorOf onSurface();
  static ColorOf onSurfaceVariant();
  static ColorOf primary();

  // Without a colour the style's own colour is used, else on-surface.
  explicit TText(TTranslatable text, StyleOf style = role(&TTextTheme::bodyMedium), ColorOf color = {},
                 QWidget* parent = nullptr);

  void setTranslatable(TTranslatable text, QVariantMap args = {});
  const TTranslatable& translatable() const { return m_text; }
  void setColorOf(ColorOf color);
  void setStyleOf(StyleOf style);
  // At most this many lines; the last one ends in "…" when the text is longer (0: no limit).
  void setMaximumLines(int lines);
  // Wraps, and breaks a word that is wider than the line where it must (ids, links), so that it can be read
  // whole; the text itself stays as it is for copying. The label then draws the text itself: not for texts the
  // user selects.
  void setWrapAnywhere(bool wrap);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;
  // The width of the text's longest line when nothing wraps it.
  int naturalWidth() const;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply();
  QColor colour() const;
  void applyColour();
  void refreshText();
  bool breaksAnywhere() const { return m_wrapAnywhere && m_maximumLines <= 0; }
  // Lays the shown text out in lines of the given width, broken anywhere they must; returns its height.
  qreal layOutAnywhere(QTextLayout& layout, int width) const;

  TTranslatable m_text;
  QVariantMap m_args;
  StyleOf m_style;
  ColorOf m_color;
  int m_maximumLines = 0;
  bool m_wrapAnywhere = false;
};
