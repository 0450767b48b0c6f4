// The pieces of the filter list screens: a filter's tile (badge, summary, switch), the AND/OR connector between
// entries, the box of a group and the delete confirmation.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "features/filters/data/event_filter.model.h"
#include "features/filters/data/horoscope_filter.model.h"
#include "uikit/widgets/ok_cancel.dialog.h"

class QTimer;
class TSwitch;
class TSymbolicObject;
class QVBoxLayout;

// One row of a filter's summary: a label and the objects under it, as symbols or as text chips.
struct TFilterSummaryItem {
  const TSymbolicObject* symbol = nullptr;
  std::optional<TTranslatable> chip;
};
struct TFilterSummaryRow {
  TTranslatable label;
  QList<TFilterSummaryItem> items;
};

// The labels named after a type value ("All of these planets", "In any of these places", ...).
TTranslatable horoscopeFilterWhatLabel(THoroscopeFilterWhatType type);
TTranslatable horoscopeFilterWhereLabel(THoroscopeFilterWhereType type);

// Rows with an empty list are left out.
QList<TFilterSummaryRow> horoscopeFilterSummary(const THoroscopeFilter& filter);
QList<TFilterSummaryRow> eventFilterSummary(const TEventFilter& filter);

// The tile of one filter. It keeps no state: the screen rebuilds it from the filter state.
class TFilterItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRailX = 27;  // 16 units of padding + half the 24-unit badge - half the 2-unit line

  struct Options {
    TFilterIncludeType includeType = TFilterIncludeType::include;
    bool enabled = true;
    bool selected = false;
    QList<TFilterSummaryRow> summary;
    bool showTopLine = false;
    bool showBottomLine = false;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    std::function<void()> onToggle;
  };

  explicit TFilterItem(Options options, QWidget* parent = nullptr);

  // The gestures, as the mouse runs them.
  void tap();
  void longPress();
  bool isSelected() const { return m_options.selected; }
  bool showsTopLine() const { return m_options.showTopLine; }
  bool showsBottomLine() const { return m_options.showBottomLine; }
  TSwitch* enabledSwitch() const { return m_switch; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Options m_options;
  TSwitch* m_switch = nullptr;
  QTimer* m_longPress = nullptr;
  bool m_longPressed = false;
};

// The pill showing AND or OR between two entries, on the rail of the badges; a tap on the pill runs the action.
class TFilterOperatorConnector : public QWidget {
  Q_OBJECT
 public:
  TFilterOperatorConnector(TFilterLogicOperator op, std::function<void()> onTap, QWidget* parent = nullptr);

  TFilterLogicOperator logicOperator() const { return m_operator; }
  QString text() const;
  void tap();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRectF pill() const;

  TFilterLogicOperator m_operator;
  std::function<void()> m_onTap;
};

TFilterLogicOperator otherFilterOperator(TFilterLogicOperator op);

// The framed box of a group; its content (connectors and tiles) is added by the screen.
class TFilterGroupBox : public QWidget {
  Q_OBJECT
 public:
  explicit TFilterGroupBox(bool highlighted, QWidget* parent = nullptr);
  QVBoxLayout* content() const { return m_content; }
  bool isHighlighted() const { return m_highlighted; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_highlighted;
  QVBoxLayout* m_content;
};

// "Delete filter": closes with true for Delete and false for Cancel.
class TDeleteFilterDialog : public TDeleteCancelDialog {
  Q_OBJECT
 public:
  explicit TDeleteFilterDialog(QWidget* parent = nullptr);
  // Opens it over the window of `context`; a dismissed dialog answers false.
  static QFuture<bool> ask(QWidget* context);
  // What ask() answers; tests replace it.
  static std::function<QFuture<bool>(QWidget* context)>& asker();
};
