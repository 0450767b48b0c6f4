// The head of the events list while the event filters' master switch is on: how many filters are active, and
// a tap opens the event filters. With the switch off it takes no space.
#pragma once

#include <QWidget>

class EventFilterNotifier;
class TSettingsListTile;

class TEventFilterButton : public QWidget {
  Q_OBJECT
 public:
  explicit TEventFilterButton(EventFilterNotifier* filters = nullptr, QWidget* parent = nullptr);

  // "2 filters active", in the language shown.
  QString text() const;
  void tap();

 private:
  void apply();

  EventFilterNotifier* m_filters;
  TSettingsListTile* m_tile;
};
