// One row of the horoscope list: the avatar (the Sun sign's symbol, or initials), the display name, and the
// local date and time with the Ascendant's sign; selected rows are tinted. A row whose chart could not be
// calculated still shows, marked, so it can be opened, edited or deleted.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/chart/domain/chart_data.h"
#include "features/horoscopes/data/horoscope.model.h"

class HoroscopeNotifier;
class THoroscopeTheme;

// A check mark in a filled circle of the primary colour, scaled with the avatar it marks.
class TSelectedIcon : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectedIcon(double avatarSize, QWidget* parent = nullptr);
  QSize sizeHint() const override;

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
  bool showsSunSign() const { return m_sunSign; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_initials;
  double m_size;
  int m_margin = 0;  // room for the selection mark above and left of the symbol
  bool m_sunSign = false;
};

class THoroscopeListTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 72;
  static constexpr int kLongPressMs = 500;

  THoroscopeListTile(const THoroscope& horoscope, bool selected, const std::optional<TChartData>& chartData,
                     const THoroscopeTheme& theme, std::function<void(const THoroscope&, const std::optional<TChartData>&)> onTap,
                     std::function<void(const THoroscope&)> onLongPress, bool divider, QWidget* parent = nullptr);

  const THoroscope& horoscope() const { return m_horoscope; }
  bool isSelected() const { return m_selected; }
  bool hasChartData() const { return m_chartData.has_value(); }
  void tap();
  void longPress();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  THoroscope m_horoscope;
  bool m_selected;
  std::optional<TChartData> m_chartData;
  std::function<void(const THoroscope&, const std::optional<TChartData>&)> m_onTap;
  std::function<void(const THoroscope&)> m_onLongPress;
  bool m_divider;
  QTimer m_press;
  bool m_longPressed = false;
};
