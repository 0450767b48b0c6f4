// The rows and groups every settings screen is made of. A group is a titled block of rows; a row is plain
// (runs its action on a tap), selectable (keeps a check mark; the action runs after the next frame) or a
// switch row (TSettingsListTile::switchButton). TSettingsListView scrolls a column of groups on the page
// background.
#pragma once

#include <QFuture>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/interactive_button.h"

class QHBoxLayout;
class QVBoxLayout;
class TSwitchBuilder;
class TText;

class TSettingsGroup : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::optional<TTranslatable> title;
    QWidget* trailing = nullptr;
    QList<QWidget*> children;
    std::optional<QMargins> rowsInset;
  };

  explicit TSettingsGroup(Options options, QWidget* parent = nullptr);

  // The heading line; null when the group has neither a title nor a trailing element.
  QWidget* heading() const { return m_heading; }
  TText* titleText() const { return m_title; }
  QVBoxLayout* rows() const { return m_rows; }

 private:
  QWidget* m_heading = nullptr;
  TText* m_title = nullptr;
  QVBoxLayout* m_rows = nullptr;
};

class TSettingsListTile : public TInteractiveButton {
  Q_OBJECT
 public:
  static constexpr int kTrailingMaximumWidth = 120;

  struct Options {
    TTranslatable title;
    std::optional<TTranslatable> subtitle;
    std::optional<TIcon> icon;
    // Replaces any icon.
    QWidget* leading = nullptr;
    // At most kTrailingMaximumWidth wide.
    QWidget* trailing = nullptr;
    std::function<void()> onTap;
    // Absent: a plain row; present: a selectable row starting in this state.
    std::optional<bool> selected;
    bool enabled = true;
    bool mayDeselect = false;
  };

  explicit TSettingsListTile(Options options, QWidget* parent = nullptr);

  // A switch row: the switch shows the value; a flip of the switch or a tap on the row asks for the other
  // value. `onWillChange`, when given, must answer true before anything moves; then the switch flips at once
  // and `onChanged` receives the new value 200 ms later.
  struct SwitchOptions {
    std::optional<TTranslatable> description;
    std::optional<TIcon> icon;
    std::function<QFuture<bool>(bool value)> onWillChange;
  };
  static TSwitchBuilder* switchButton(std::function<void(bool)> onChanged, TTranslatable title, bool value,
                                      SwitchOptions options = {}, QWidget* parent = nullptr);

  // The owner's new selection replaces the row's own (selectable rows only).
  void setSelected(bool selected);
  bool isSelectable() const { return m_selectable; }
  bool isSelected() const { return m_selected; }
  // A text for the trailing place, aligned to the end, in the small body style (colour: on-surface variant).
  static TText* trailingText(TTranslatable text, QWidget* parent = nullptr);

  TText* titleText() const { return m_title; }
  TText* subtitleText() const { return m_subtitle; }
  QWidget* trailing() const { return m_trailing; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void tapped();
  void applyState();

  std::function<void()> m_onTap;
  bool m_selectable = false;
  bool m_selected = false;
  bool m_mayDeselect = false;
  TText* m_title = nullptr;
  TText* m_subtitle = nullptr;
  QWidget* m_check = nullptr;
  QPointer<QWidget> m_trailing;
  QWidget* m_leading = nullptr;
};

// The groups of a settings screen in a scrolling column on the page background.
class TSettingsListView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TSettingsListView(QList<QWidget*> groups = {}, QWidget* parent = nullptr);

  void addGroup(QWidget* group);
  // Removes and deletes every group (a screen that rebuilds its list).
  void clear();
  QVBoxLayout* column() const { return m_column; }

 private:
  QWidget* m_content;
  QVBoxLayout* m_column;
};
