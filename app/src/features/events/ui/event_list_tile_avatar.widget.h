// The picture of an event: three symbols in a row, the body, the aspect or an arrow, and the second body, the
// sign or the movement's letter; with the selection mark over the top left corner. The events list paints it
// in its rows; the chart view shows it for an event chart.
#pragma once

#include <QWidget>

#include "features/horoscopes/horoscopes.h"

class TEventListTileAvatar : public QWidget {
  Q_OBJECT
 public:
  // `size` is the row's width; a horoscope that carries no event shows nothing.
  TEventListTileAvatar(THoroscope horoscope, double size, bool selected = false, QWidget* parent = nullptr);

  static void paint(QPainter& painter, QPointF at, double size, const THoroscope& horoscope, bool selected,
                    const QWidget* context);
  // What the last cell shows for a movement: the movement name's first letter.
  static QString movementLetter(const THoroscope& horoscope);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  THoroscope m_horoscope;
  double m_size;
  bool m_selected;
};
