// The horoscope list's pieces of the filters: the master switch in its app bar and, while the switch is on, the
// row that says how many filters are active and opens the filter list.
#pragma once

#include <QPointer>
#include <QWidget>

#include "uikit/widgets/icon_button.widget.h"

class HoroscopeFilterNotifier;
class HoroscopeNotifier;
class TText;

// "{n} filters active": shown only while the master switch is on; a tap opens the filter list.
class THoroscopeFilterButton : public QWidget {
  Q_OBJECT
 public:
  explicit THoroscopeFilterButton(HoroscopeFilterNotifier* filters = nullptr, QWidget* parent = nullptr);
  QString text() const;
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void apply();

  QPointer<HoroscopeFilterNotifier> m_filters;
  TText* m_text = nullptr;
};

// The master switch: a filter icon, drawn on a tonal circle while the filters are applied.
class THoroscopeFilterToggleButton : public TIconButton {
  Q_OBJECT
 public:
  explicit THoroscopeFilterToggleButton(HoroscopeNotifier* horoscopes, HoroscopeFilterNotifier* filters = nullptr,
                                        QWidget* parent = nullptr);
  bool isOn() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<HoroscopeNotifier> m_horoscopes;
  QPointer<HoroscopeFilterNotifier> m_filters;
};
