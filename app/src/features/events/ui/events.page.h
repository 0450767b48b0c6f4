// The events screen: the app bar (or the selection bar), the start and end date of the range, and the list of
// events, 20 at a time with more loaded while scrolling. A tap opens an event's chart; a long press (or a
// right click) selects it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "astro/chart/chart_data.h"
#include "features/events/domain/bloc/event.state.h"
#include "features/events/ui/event_list_tile_avatar.widget.h"
#include "features/horoscopes/horoscopes.h"

class EventFilterNotifier;
class EventNotifier;
class TEventFilterButton;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;
class TText;
class QTimer;
class TRefreshIndicator;

// What the screen hands to the application shell, installed there.
struct TEventsNavigation {
  // Shows the event horoscope as the chart, with the chart data already calculated.
  static std::function<void(const THoroscope& horoscope, const std::optional<TChartData>& chartData)>& openChart();
  // Opens sharing and export for the selected event horoscopes; without it the menu entry is not offered.
  static std::function<void(QWidget* context, const QList<THoroscope>& horoscopes)>& shareExport();
  // Opens the chart of the current moment; without it the astro clock button is not shown.
  static std::function<void(QWidget* context)>& openAstroClock();
  // Opens the list of the event filters.
  static std::function<void()>& openFilters();
};

class TEventListTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAvatarSize = 80;

  TEventListTile(THoroscope horoscope, std::optional<TChartData> chartData, bool selected,
                 std::function<void(const THoroscope&, const std::optional<TChartData>&)> onTap,
                 std::function<void(const THoroscope&)> onLongPress, QWidget* parent = nullptr);

  const THoroscope& horoscope() const { return m_horoscope; }
  bool isSelected() const { return m_selected; }
  void tap();
  void longPress();
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The name takes two lines where one is too narrow for it.
  int titleLines(int width) const;
  int titleWidth(int width) const;

  THoroscope m_horoscope;
  std::optional<TChartData> m_chartData;
  bool m_selected;
  std::function<void(const THoroscope&, const std::optional<TChartData>&)> m_onTap;
  std::function<void(const THoroscope&)> m_onLongPress;
  QTimer* m_holdTimer;
  bool m_held = false;
};

// The list area: loading, the error view with a retry, or the rows with what follows them.
class TEventList : public QWidget {
  Q_OBJECT
 public:
  explicit TEventList(EventNotifier* notifier = nullptr, QWidget* parent = nullptr);

  QList<TEventListTile*> tiles() const;
  // The texts shown below or instead of the rows ("All events loaded", …), for tests and looks.
  QStringList notes() const;
  bool showsLoading() const;
  bool showsErrorView() const;
  void retry();
  QScrollArea* scrollArea() const { return m_scroll; }
  TRefreshIndicator* refreshIndicator() const { return m_refresh; }

 private:
  void rebuild();
  void onScroll();

  EventNotifier* m_notifier;
  QStackedLayout* m_stack;
  QWidget* m_loading;
  QWidget* m_errorView;
  TText* m_errorText;
  QScrollArea* m_scroll;
  QWidget* m_rows;
  QVBoxLayout* m_rowsLayout;
  TRefreshIndicator* m_refresh;
};

class TEventDateRangeSelection : public QWidget {
  Q_OBJECT
 public:
  explicit TEventDateRangeSelection(EventNotifier* notifier = nullptr, QWidget* parent = nullptr);
  // Opens the date picker for the bound; a picked date becomes the start or end of its day.
  void selectDate(bool isStart);
  // The bound of a picked day: its start for the start, its end for the end.
  static TAstroDateTime boundOfDay(const TAstroDateTime& day, bool isStart);
  // The days the picker offers (the table's events' days) and the day it opens on, moved into them.
  struct TPickerRange {
    TAstroDateTime first, initial, last;
  };
  static TPickerRange pickerRange(const TEventState& state, bool isStart, const TAstroDateTime& today);
  QString startText() const;
  QString endText() const;

 private:
  EventNotifier* m_notifier;
  QWidget* m_start;
  QWidget* m_end;
};

class TEventsAppBar : public QWidget {
  Q_OBJECT
 public:
  explicit TEventsAppBar(EventNotifier* notifier = nullptr, QWidget* parent = nullptr);
  bool showsSelection() const;
  QString selectionCountText() const;

 private:
  void apply();

  EventNotifier* m_notifier;
  QStackedLayout* m_stack;
  TText* m_count;
};

class TEventsView : public QWidget {
  Q_OBJECT
 public:
  // With the event filters' holder the filter button heads the column.
  explicit TEventsView(EventNotifier* notifier = nullptr, QWidget* parent = nullptr, EventFilterNotifier* filters = nullptr);
  TEventList* list() const { return m_list; }
  TEventFilterButton* filterButton() const { return m_filterButton; }
  TEventsAppBar* appBar() const { return m_appBar; }
  TEventDateRangeSelection* dates() const { return m_dates; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TEventsAppBar* m_appBar;
  TEventFilterButton* m_filterButton = nullptr;
  TEventDateRangeSelection* m_dates;
  TEventList* m_list;
  QPointer<QWidget> m_clock;
};

// The route page: selects the events destination, turns the event filters on and loads the first page once
// shown.
class TEventsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TEventsPage(EventNotifier* notifier = nullptr, QWidget* parent = nullptr, EventFilterNotifier* filters = nullptr);
  TEventsView* view() const { return m_view; }

 private:
  TEventsView* m_view;
};
