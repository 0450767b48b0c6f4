// A colour picker: a hue ring around a shade square, an opacity slider, the colour's name and its editable
// hexadecimal code, and a row of colours to pick from (the used colours, newest picks first). A drag reports
// at most once per frame; letting go, a typed code or a swatch reports at once.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/locale/translatable.h"

class TColorPicker;
class TText;
class TTextField;
class TTimer;

// The hue ring with the saturation/value square inside it.
class TColorWheel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDiameter = 190;
  static constexpr int kRingWidth = 16;

  explicit TColorWheel(TColorPicker* picker, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {kDiameter, kDiameter}; }
  QRectF shadeSquare() const;
  // The point of the ring that stands for the hue (0..359).
  QPointF huePoint(double hue) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Part { none, ring, square };
  void drag(QPointF at);

  TColorPicker* m_picker;
  Part m_dragging = Part::none;
};

// The opacity track: checkered, from transparent to the opaque colour, with a round thumb.
class TOpacitySlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTrackHeight = 36;
  static constexpr int kThumbRadius = 16;

  explicit TOpacitySlider(TColorPicker* picker, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {TColorWheel::kDiameter + 2 * kThumbRadius, kTrackHeight}; }
  // The x of the thumb's centre for an opacity 0..1.
  double thumbX(double opacity) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void drag(double x, bool settled);
  TColorPicker* m_picker;
};

// Square colour buttons that wrap into rows.
class TColorSwatches : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 40;
  static constexpr int kSpacing = 4;

  explicit TColorSwatches(TColorPicker* picker, QWidget* parent = nullptr);
  void setColors(QList<QColor> colors);
  const QList<QColor>& colors() const { return m_colors; }
  QRect swatchRect(int index) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int columns(int width) const;
  TColorPicker* m_picker;
  QList<QColor> m_colors;
};

class TColorPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrameMs = 16;
  static constexpr int kRecentLimit = 20;

  struct Options {
    QColor color;
    TTranslatable opacityLabel;
    TTranslatable recentLabel;
    // The start of the row of colours, in order; repeated colours show once.
    QList<QColor> recentColors;
  };

  explicit TColorPicker(Options options, QWidget* parent = nullptr);

  QColor color() const;
  double hue() const { return m_hue; }
  double saturation() const { return m_saturation; }
  double value() const { return m_value; }
  double opacity() const { return m_alpha; }
  const QList<QColor>& recentColors() const { return m_recent; }

  // A colour chosen in the picker's parts. A colour that is not `settled` (a drag on its way) is reported
  // with the frame; a settled one at once, and it joins the row of colours. A typed code is reported at
  // once and joins the row when the field is done with it (Enter, or the focus leaves).
  void pick(double hue, double saturation, double value, double alpha, bool settled);
  void pick(const QColor& color, bool settled);
  // Shows the colour without reporting it (an owner's undo).
  void setStartColor(const QColor& color);
  // Sends a colour still waiting for its frame.
  void flush();

  TColorWheel* wheel() const { return m_wheel; }
  TOpacitySlider* opacitySlider() const { return m_opacity; }
  TTextField* hexField() const { return m_hex; }
  TText* nameText() const { return m_name; }
  TColorSwatches* swatches() const { return m_swatches; }

  // "AARRGGBB" in capitals.
  static QString hexCode(const QColor& color);
  // "RRGGBB" (opaque) or "AARRGGBB", with or without a leading "#"; none for anything else.
  static std::optional<QColor> parseHexCode(QString text);
  // The name of the nearest of a small set of named colours ("Red", "Dark Blue", …); "Transparent" when the
  // colour cannot be seen.
  static TTranslatable colorName(const QColor& color);

 signals:
  void colorChanged(const QColor& color);

 private:
  // Shows the colour and reports it; a settled one joins the row of colours unless not `remembered`.
  void report(bool settled, bool remembered = true);
  // Makes the colour the picker's, exactly, without reporting it.
  void take(const QColor& color);
  void cancelFrame();
  void showColor();
  void remember(const QColor& color);

  double m_hue = 0, m_saturation = 0, m_value = 0, m_alpha = 1;
  std::optional<QColor> m_exact;
  bool m_pending = false;
  // A typed code was taken since the hex field was last done with.
  bool m_typed = false;
  QList<QColor> m_recent;
  TColorWheel* m_wheel;
  TOpacitySlider* m_opacity;
  TText* m_name;
  TTextField* m_hex;
  TColorSwatches* m_swatches;
  QPointer<TTimer> m_frame;
};
