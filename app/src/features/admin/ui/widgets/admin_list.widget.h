// The building blocks of the staff screens: a tappable list entry, a titled group of entries, an icon in a
// colour of the theme and a centred message.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/interactive_button.h"
#include "uikit/widgets/text.widget.h"

// A full-width entry: optional leading icon, the title, optional trailing widget; a click runs onTap.
class TAdminListTile : public TInteractiveButton {
  Q_OBJECT
 public:
  TAdminListTile(TTranslatable title, std::function<void()> onTap, std::optional<TIcon> leading = std::nullopt,
                 QWidget* trailing = nullptr, QWidget* parent = nullptr);

  QString titleText() const;
  void setTrailing(QWidget* trailing);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TText* m_title = nullptr;
  QWidget* m_trailingSlot = nullptr;
};

// A group title over its entries, the entries inset 12 on the left.
class TAdminGroup : public QWidget {
  Q_OBJECT
 public:
  TAdminGroup(TTranslatable title, QList<QWidget*> entries, QWidget* parent = nullptr);

  QString titleText() const;
  QList<TAdminListTile*> tiles() const;

 private:
  TText* m_title = nullptr;
};

// An icon in a colour of the theme; follows the light/dark mode.
class TAdminThemedIcon : public QWidget {
  Q_OBJECT
 public:
  TAdminThemedIcon(TIcon icon, TText::ColorOf color, double size, QWidget* parent = nullptr);
};

// A centred text (and an optional large icon over it), for empty and failed states.
QWidget* adminCenteredMessage(const QString& text, TText::ColorOf color = {}, std::optional<TIcon> icon = std::nullopt,
                              TText::StyleOf style = TText::role(&TTextTheme::bodyMedium), QWidget* parent = nullptr);

// A frameless scroll area over the content in the theme's surface colour (check boxes inside in its text
// colour); extraCss is added to the area's own style.
class QScrollArea;
QScrollArea* adminScrollArea(QWidget* content, const QString& extraCss = {});

// Replaces what the holder's layout shows with the widget (named for tests).
void adminReplaceContent(QWidget* holder, QWidget* content, const QString& name = {});

// An English-only text of the staff screens.
TTranslatable adminText(const QString& text);
