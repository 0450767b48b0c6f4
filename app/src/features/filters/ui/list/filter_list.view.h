// The filter list screens of both families: the explanatory box, the filters in the order they are evaluated
// (ungrouped filters and groups, joined by AND/OR connectors), the add and apply buttons, and the app bar that
// turns into a selection bar while filters are selected. Leaving the screen hands the filters to the list they
// narrow.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/filters/domain/bloc/event_filter.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"

class QStackedWidget;
class QVBoxLayout;
class TIconButton;
class TText;

// One line of the screen: an ungrouped filter or a group, placed at the index of its first filter.
struct TFilterListEntry {
  bool enabled = false;
  QString id;
  bool isGroup = false;
  TFilterLogicOperator operatorBefore = TFilterLogicOperator::and_;
  int sortIndex = 0;
  bool operator==(const TFilterListEntry&) const = default;
};

// A filter whose group is not (yet) among the groups stands as an ungrouped filter, as the evaluation takes it.
template <class F, class G>
QList<TFilterListEntry> buildFilterListEntries(const QList<F>& filters, const QList<G>& groups);

template <class Notifier>
class TFiltersView : public QWidget {
 public:
  using Filter = typename Notifier::Filter;
  using Group = typename Notifier::Group;

  explicit TFiltersView(Notifier* notifier = nullptr, QWidget* parent = nullptr);

  Notifier& notifier() const { return *m_notifier; }
  const QList<TFilterListEntry>& entries() const { return m_entries; }
  QWidget* listColumn() const { return m_list; }
  bool isSelectionBarShown() const;
  QString selectionCountText() const;
  // Which selection actions are offered.
  bool ungroupOffered() const;
  bool groupOffered() const;
  bool editOffered() const;

  // The actions, as the buttons run them.
  void onDeselectAll();
  void onUngroup();
  void onGroup();
  QFuture<void> onDelete();
  void onEdit();
  void onAddFilter();
  void onApply();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* buildNormalBar();
  QWidget* buildSelectionBar();
  QWidget* buildTile(const Filter& filter, bool showTopLine, bool showBottomLine, QWidget* parent);
  QWidget* buildGroup(const Group& group, QList<Filter> members, std::optional<TFilterLogicOperator> before,
                      QWidget* parent);

  QPointer<Notifier> m_notifier;
  QStackedWidget* m_bars = nullptr;
  QWidget* m_normalBar = nullptr;
  QWidget* m_selectionBar = nullptr;
  TText* m_count = nullptr;
  TIconButton* m_ungroup = nullptr;
  TIconButton* m_group = nullptr;
  TIconButton* m_edit = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  QList<TFilterListEntry> m_entries;
};

// Hands the enabled filters and the groups with members to the list they narrow, while the master switch is on.
void handOverHoroscopeFilters(const THoroscopeFilterState& state);
void handOverEventFilters(const TEventFilterState& state);

// The page of a filter list: the view, and the hand-over once the route has popped.
template <class Notifier>
class TFiltersPage : public QWidget {
 public:
  explicit TFiltersPage(Notifier* notifier = nullptr, QWidget* parent = nullptr);
  ~TFiltersPage() override;
  TFiltersView<Notifier>* view() const { return m_view; }

 private:
  TFiltersView<Notifier>* m_view;
};

using THoroscopeFiltersView = TFiltersView<HoroscopeFilterNotifier>;
using TEventFiltersView = TFiltersView<EventFilterNotifier>;
using THoroscopeFiltersPage = TFiltersPage<HoroscopeFilterNotifier>;
using TEventFiltersPage = TFiltersPage<EventFilterNotifier>;

extern template class TFiltersView<HoroscopeFilterNotifier>;
extern template class TFiltersView<EventFilterNotifier>;
extern template class TFiltersPage<HoroscopeFilterNotifier>;
extern template class TFiltersPage<EventFilterNotifier>;
