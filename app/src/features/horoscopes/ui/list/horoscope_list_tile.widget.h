// One row of the horoscope list: the avatar (the Sun sign's symbol, or initials), the display name, and the
// local date and time with the Ascendant's sign; selected rows are tinted. A row whose chart could not be
// calculated still shows, marked, so it can be opened, edited or deleted. The list paints its rows with
// THoroscopeListTile; the avatar and the selection mark are also widgets of their own for other screens.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <optional>

#include "astro/chart/chart_data.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "uikit/design/theme_data.h"

class QPainter;
class THoroscopeTheme;
class TSign;

// A check mark in a filled circle of the primary colour, scaled with the avatar it marks.
class TSelectedIcon : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectedIcon(double avatarSize, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  // The mark for an avatar of `avatarSize`, its top left corner at `at`.
  static void paint(QPainter& painter, QPointF at, double avatarSize, const TThemeData& theme, double ratio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_size;
};

class THoroscopeListTileAvatar : public QWidget {
  Q_OBJECT
 public:
  THoroscopeListTileAvatar(const THoroscope& horoscope, const std::optional<TChartData>& chartData,
                           const THoroscopeTheme& theme, double size, bool showSelected, bool selected,
                           QWidget* parent = nullptr);
  // The upper-cased first letters of name and last name.
  static QString initials(const THoroscope& horoscope);
  bool showsSunSign() const { return m_sunSign != nullptr; }
  QSize sizeHint() const override;

  // Room the selection mark takes above and left of the symbol.
  static int markMargin(double size, bool showSelected);
  // The avatar with its top left corner at `at`: the Sun sign's symbol in `signColor` (with the mark when
  // selected), else the initials in a circle.
  static void paint(QPainter& painter, QPointF at, const QString& initials, const TSign* sunSign, const QColor& signColor,
                    const THoroscopeTheme& chartTheme, double size, bool showSelected, bool selected,
                    const TThemeData& theme, double ratio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_initials;
  const TSign* m_sunSign = nullptr;
  QColor m_signColor;
  double m_size;
  bool m_showSelected;
  bool m_selected;
};

// Paints one row from ready data; the list's delegate makes one for each row it draws.
class THoroscopeListTile {
 public:
  static constexpr int kHeight = 72;
  static constexpr int kLongPressMs = 500;

  // `chartData` may be null (the chart could not be calculated); it must outlive the tile.
  THoroscopeListTile(const THoroscope& horoscope, bool selected, const TChartData* chartData,
                     const THoroscopeTheme& theme, bool divider);

  bool hasChartData() const { return m_chartData != nullptr; }
  // `context` gives the light or dark theme and the pixel ratio; `focused` draws the keyboard focus.
  void paint(QPainter& painter, const QRect& rect, const QWidget* context, bool focused = false) const;
  // The whole text under `position` where the row shows it cut short, else empty.
  QString toolTipAt(const QPoint& position, const QRect& rect, const QWidget* context) const;

 private:
  struct Layout {
    QPointF avatar;
    QRect name;
    QString nameText;
    QRect date;
    QString dateText;
    QRect ascendant;
    QRect warning;
    QRect note;
    QString noteText;
  };
  Layout layout(const QRect& rect, const TThemeData& theme) const;

  const THoroscope& m_horoscope;
  bool m_selected;
  const TChartData* m_chartData;
  const THoroscopeTheme& m_theme;
  bool m_divider;
};
