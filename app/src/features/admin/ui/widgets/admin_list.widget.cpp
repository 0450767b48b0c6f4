/*
 * Supplies the shared parts of the staff screens: tiles, groups, themed icons, centred messages
 * and scroll areas. Content that changes goes through adminReplaceContent(), which empties a
 * holder's layout and puts in the new widget; tiles use it for their trailing widget and themed
 * icons for themselves. Colours that depend on the theme are set in TWidgetTheme::watch()
 * callbacks, so they can be applied again when it changes.
 */
#include "features/admin/ui/widgets/admin_list.widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "uikit/widgets/widget_theme.h"

TTranslatable adminText(const QString& text) { return asTranslatable(text); }

TAdminListTile::TAdminListTile(TTranslatable title, std::function<void()> onTap, std::optional<TIcon> leading,
                               QWidget* trailing, QWidget* parent)
    : TInteractiveButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(16);
  if (leading) row->addWidget(new TIconWidget(*leading, std::nullopt, 24, this));
  m_title = new TText(std::move(title), TText::role(&TTextTheme::bodyLarge), TText::onSurface(), this);
  m_title->setWordWrap(true);
  // Lets mouse events pass through the label, so a click on the text reaches the tile.
  m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(m_title, 1);
  m_trailingSlot = new QWidget(this);
  // This also covers the slot's children: a trailing widget is for display and gets no mouse
  // clicks of its own.
  m_trailingSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* slot = new QHBoxLayout(m_trailingSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_trailingSlot);
  setTrailing(trailing);
  setAccessibleName(m_title->text());
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  TWidgetTheme::watch(this, [this] { update(); });
}

QString TAdminListTile::titleText() const { return m_title->text(); }

void TAdminListTile::setTrailing(QWidget* trailing) {
  adminReplaceContent(m_trailingSlot, trailing);
  // A hidden slot takes no room in the row, so a tile without a trailing widget leaves no gap for
  // it.
  m_trailingSlot->setVisible(trailing != nullptr);
}

void TAdminListTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the outline's edge inside the widget: a tile of 200 by 48 gives a
  // shape of 199 by 47.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const TColorScheme& scheme = TWidgetTheme::scheme(this);
  TWidgetTheme::paintStateLayer(painter, shape, scheme.onSurface, interaction());
  // Painted after the state layer, so that hover or press shading doesn't cover the ring.
  if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(painter, shape, scheme.primary);
}

TAdminGroup::TAdminGroup(TTranslatable title, QList<QWidget*> entries, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);
  m_title = new TText(std::move(title), TText::role(&TTextTheme::titleSmall), TText::primary(), this);
  m_title->setContentsMargins(16, 8, 16, 4);
  column->addWidget(m_title);
  auto* inset = new QVBoxLayout;
  inset->setContentsMargins(12, 0, 0, 0);
  inset->setSpacing(0);
  for (QWidget* entry : entries) inset->addWidget(entry);
  // Joining the inset to the group's own layout makes the entries children of the group, which
  // then deletes them with itself.
  column->addLayout(inset);
}

QString TAdminGroup::titleText() const { return m_title->text(); }

// The search is recursive, so tiles nested deeper inside an entry are found too.
QList<TAdminListTile*> TAdminGroup::tiles() const { return findChildren<TAdminListTile*>(); }

TAdminThemedIcon::TAdminThemedIcon(TIcon icon, TText::ColorOf color, double size, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  TWidgetTheme::watch(this, [this, icon, color, size] {
    // The icon widget is created nowhere else: each call builds a new one in the current colour
    // and discards the one before.
    adminReplaceContent(this, new TIconWidget(icon, color(TWidgetTheme::theme(this)), size, this));
  });
}

QWidget* adminCenteredMessage(const QString& text, TText::ColorOf color, std::optional<TIcon> icon, TText::StyleOf style,
                              QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  // Together with the stretch at the end, this centres the content vertically.
  column->addStretch();
  if (icon) {
    column->addWidget(new TAdminThemedIcon(*icon, [](const TThemeData& t) {
                        return TWidgetTheme::withOpacity(t.colorScheme.outline, 0.5);
                      }, 64, box), 0, Qt::AlignHCenter);
  }
  auto* label = new TText(adminText(text), std::move(style), std::move(color), box);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch();
  return box;
}

QScrollArea* adminScrollArea(QWidget* content, const QString& extraCss) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The style sheet below selects the content by this name, so the two must stay the same; a name
  // given by the caller is overwritten.
  content->setObjectName(QStringLiteral("adminScrollContent"));
  scroll->setWidget(content);
  TWidgetTheme::watch(scroll, [scroll, extraCss] {
    const TThemeData& theme = TWidgetTheme::theme(scroll);
    const QString surface = TWidgetTheme::css(theme.colorScheme.surface);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; } #adminScrollContent { background: %1; } QCheckBox { color: %2; }")
                              .arg(surface, TWidgetTheme::css(theme.colorScheme.onSurface)) +
                          TWidgetTheme::scrollBarStyleSheet(theme) + extraCss);
  });
  return scroll;
}

// The holder must already have a layout. Null content just empties it, which is how a tile drops
// its trailing widget.
void adminReplaceContent(QWidget* holder, QWidget* content, const QString& name) {
  QLayout* box = holder->layout();
  while (QLayoutItem* item = box->takeAt(0)) {
    // Deletion waits for the event loop, because the replacement may be triggered by a signal from
    // a widget inside the old content. The layout item isn't a QObject with pending events and can
    // go at once.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (!content) return;
  if (!name.isEmpty()) content->setObjectName(name);
  box->addWidget(content);
}
