// Popup menus in the theme's popup colour, and their entries: a leading icon (tinted with the icon colour)
// in a box 24 wide, the label, an optional trailing icon; 48 high. TPopupMenuToggleDescriptionItem shows
// or hides the page's explanatory boxes.
//
//   auto* menu = new TPopupMenu(this);
//   menu->addAction(new TPopupMenuItem({.leading = TIcon::…, .label = TGeneralStrings::edit, .onTap = …}, menu));
//   menu->openBelow(button);
#pragma once

#include <QMenu>
#include <QStringList>
#include <QWidgetAction>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class AppSettingsNotifier;

class TPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit TPopupMenu(QWidget* parent = nullptr);

  // Opens under `anchor`, starting at its left edge; inside the window it flips above the anchor or to end
  // at its right edge where there is no room (placePopup).
  void openBelow(const QWidget* anchor);
};

class TPopupMenuItem : public QWidgetAction {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;

  struct Options {
    TIcon leading;
    std::optional<TIcon> trailing;
    TTranslatable label;
    std::function<void()> onTap;
  };

  explicit TPopupMenuItem(Options options, QObject* parent = nullptr);

  void setLabel(TTranslatable label);
  const TTranslatable& label() const { return m_options.label; }

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  Options m_options;
};

// "Show Info" while any of the keys' boxes is dismissed, else "Hide Info"; choosing it toggles them all
// 300 ms later (after the menu has closed).
class TPopupMenuToggleDescriptionItem : public TPopupMenuItem {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 300;

  TPopupMenuToggleDescriptionItem(QStringList keys, AppSettingsNotifier* settings = nullptr, QObject* parent = nullptr);

  static TTranslatable labelFor(const QStringList& keys, const QSet<QString>& dismissed);
};
