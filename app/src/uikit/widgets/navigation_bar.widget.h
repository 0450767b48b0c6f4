// The generic navigation pieces: a destination record, the bottom bar and the rail with their items, and
// the collapsible side panel that holds a rail beside its content. Items show icons only; the label is
// their tooltip and accessible name.
#pragma once

#include "uikit/widgets/interactive_button.h"
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "uikit/navigator/navigator_page.h"
#include "core/utils/notifier.h"
#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class QVBoxLayout;
class QScrollArea;
class QVariantAnimation;
class TPanelCard;
class NavigatorNotifier;

struct TNavigationDestination {
  TIcon icon;
  TIcon selectedIcon;
  TTranslatable label;
  // The side-panel page it opens (chart destinations only).
  TNavigatorPagePtr page;
  // Shown only to users with the permission its bar checks.
  bool restricted = false;
};

// An item of a bar or rail: the icon centred in a box 50 wide, tinted with the selected-icon colour when
// selected (where the selected icon replaces the icon), else with the icon colour.
class TNavigationItem : public TInteractiveButton {
  Q_OBJECT
 public:
  struct Options {
    TIcon icon;
    std::optional<TIcon> selectedIcon;
    double iconSize = 24;
    double selectedIconSize = 24;
    bool selected = false;
    TTranslatable label;
    std::function<void()> onTap;
  };

  explicit TNavigationItem(Options options, QWidget* parent = nullptr);

  void setSelected(bool selected);
  void setIcon(TIcon icon);
  bool isSelected() const { return m_options.selected; }
  // The icon drawn now and its colour.
  const TIcon& shownIcon() const;
  QColor shownColor() const;
  const Options& options() const { return m_options; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options m_options;
};

// A bar item fills its share of the bar.
class TNavigationBarItem : public TNavigationItem {
  Q_OBJECT
 public:
  explicit TNavigationBarItem(Options options, QWidget* parent = nullptr);
};

// A rail item is 60 high and as wide as the rail.
class TNavigationRailItem : public TNavigationItem {
  Q_OBJECT
 public:
  static constexpr int kHeight = 60;
  explicit TNavigationRailItem(Options options, QWidget* parent = nullptr);
};

// A horizontal strip 56 high on the main gradient, its items sharing the width equally.
class TNavigationBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;
  explicit TNavigationBar(QList<TNavigationBarItem*> items, int bottomInset = 0, QWidget* parent = nullptr);
  const QList<TNavigationBarItem*>& items() const { return m_items; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<TNavigationBarItem*> m_items;
};

// A column 75 wide on the main gradient with a divider on the side facing the content: the leading widget,
// the items (scrolling), the trailing item and the pin that expands or collapses the panel. When the window
// is too low for that, everything scrolls together.
class TNavigationRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 75;
  static constexpr int kLeadingHeight = 70;

  struct Options {
    QWidget* leading = nullptr;
    TNavigationRailItem* trailing = nullptr;
    QList<TNavigationRailItem*> items;
    bool isRight = false;
    std::function<void()> onToggle;
    bool expanded = false;
  };

  explicit TNavigationRail(Options options, QWidget* parent = nullptr);

  const QList<TNavigationRailItem*>& items() const { return m_options.items; }
  TNavigationRailItem* toggle() const { return m_toggle; }
  // The height the fixed layout needs (toggle, leading, trailing).
  int fixedHeight() const;
  bool scrollsAsWhole() const { return m_scrollsAsWhole; }
  // The pin follows the panel.
  void setExpanded(bool expanded);
  bool isExpanded() const { return m_options.expanded; }
  // Rounded corners when the rail sits in a card.
  void setCornerRadius(double radius);

  QSize sizeHint() const override { return {kWidth, fixedHeight()}; }
  QSize minimumSizeHint() const override { return {60, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool asWhole);

  double m_cornerRadius = 0;
  Options m_options;
  TNavigationRailItem* m_toggle = nullptr;
  QVBoxLayout* m_outer = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_itemsBox = nullptr;
  bool m_scrollsAsWhole = false;
  bool m_arranged = false;
};

// The common part of the main and the chart navigation: the bottom bar or the rail built from a list of
// destinations, rebuilt when what the user may see changes, its items selected from the navigator's state.
class TDestinationBar : public QWidget {
  Q_OBJECT
 public:
  TNavigationBar* bar() const { return m_bar; }
  TNavigationRail* rail() const { return m_rail; }
  QList<TNavigationItem*> items() const;

 protected:
  // Which restricted destinations show is the subclass's decision: the bar only takes the destinations.
  TDestinationBar(bool rail, NavigatorNotifier* navigator, QWidget* parent);

  // Builds the bar, or the rail with the given leading widget, side, pin state and pin action, from the
  // destinations at the visible indexes; a tap on position i calls goToDestination(i).
  void build(const QList<TNavigationDestination>& destinations, const QList<int>& visible, double selectedIconSize,
             TNavigationRail::Options railOptions);
  // Marks the item at each position selected or not.
  void select(const std::function<bool(int position)>& selected);
  virtual void goToDestination(int position) = 0;

  bool m_isRail;
  NavigatorNotifier* m_navigator;

 private:
  QVBoxLayout* m_layout;
  TNavigationBar* m_bar = nullptr;
  TNavigationRail* m_rail = nullptr;
};

// A rail in a panel card and, while expanded, the content in a second card beside it (after the rail, or
// before it on the right). Expanding and collapsing animate the width between 75 and the panel width
// (clamped to 375..800) in 200 ms; the content shows only once fully expanded.
class TNavigationRailPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRailWidth = 75;
  static constexpr double kMinimumPanelWidth = 375;
  static constexpr double kMaximumPanelWidth = 800;
  static constexpr int kAnimationMs = 200;

  TNavigationRailPanel(QWidget* rail, bool expanded, QWidget* content, double panelWidth, bool isRight = false,
                       QWidget* parent = nullptr);

  static double clampPanelWidth(double width);
  void setPanelWidth(double width);
  double panelWidth() const { return m_panelWidth; }
  void setExpanded(bool expanded);
  bool isExpanded() const { return m_expanded; }
  // The width now (it changes while the panel animates).
  double currentWidth() const;
  bool isContentShown() const;
  QWidget* contentBox() const { return m_contentBox; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyProgress();
  void place();

  QWidget* m_railCard;
  QWidget* m_contentBox;
  TPanelCard* m_contentCard;
  QVariantAnimation* m_animation;
  double m_progress;
  double m_panelWidth;
  bool m_expanded;
  bool m_isRight;
};
