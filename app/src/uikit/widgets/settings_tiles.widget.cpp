/*
 * Builds settings rows and the containers that stack them. A click on a row ends in tapped(),
 * which runs the action or first updates m_selected; applyState() brings the check mark and text
 * colours in line with m_selected and isEnabled(), and paintEvent() draws the background layers.
 * Switch rows are made inside a TSwitchBuilder: the tile and its switch send their wish through
 * one request function, which may wait for an asynchronous answer before it toggles the builder.
 * The list view keeps a stretch as the last item of its column, and both adding and clearing
 * groups count on it.
 */
#include "uikit/widgets/settings_tiles.widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/utils/async.h"
#include "uikit/frame.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr char32_t kSettingsTileCheck = 0xe5ca;
constexpr int kSettingsTileMinimumHeight = 56;
}  // namespace

// ---------------------------------------------------------------------------------------------- TSettingsGroup

TSettingsGroup::TSettingsGroup(Options options, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options.title || options.trailing) {
    m_heading = new QWidget(this);
    m_heading->setObjectName(QStringLiteral("settingsGroupHeading"));
    auto* line = new QHBoxLayout(m_heading);
    line->setContentsMargins(16, 16, 16, 4);
    line->setSpacing(8);
    if (options.title) {
      m_title = new TText(*options.title, TText::role(&TTextTheme::titleSmall), TText::primary(), m_heading);
      m_title->setWordWrap(true);
      m_title->setMaximumLines(2);
      line->addWidget(m_title, 1, Qt::AlignVCenter);
    } else {
      // The stretch stands in for the title, so the trailing element still sits at the end of the
      // line.
      line->addStretch(1);
    }
    if (options.trailing) line->addWidget(options.trailing, 0, Qt::AlignVCenter);
    column->addWidget(m_heading);
  }
  auto* rowsBox = new QWidget(this);
  m_rows = new QVBoxLayout(rowsBox);
  // Without an inset the default QMargins are all zero, and the rows reach the edges of the group.
  m_rows->setContentsMargins(options.rowsInset.value_or(QMargins()));
  m_rows->setSpacing(0);
  for (QWidget* child : options.children) m_rows->addWidget(child);
  column->addWidget(rowsBox);
}

// ------------------------------------------------------------------------------------------- TSettingsListTile

TSettingsListTile::TSettingsListTile(Options options, QWidget* parent)
    : TInteractiveButton(parent), m_onTap(std::move(options.onTap)), m_selectable(options.selected.has_value()),
      m_selected(options.selected.value_or(false)), m_mayDeselect(options.mayDeselect) {
  // The title is copied into the lambda because options ends with the constructor, while the
  // watcher can run later.
  TWidgetTheme::watch(this, [this, title = options.title] { setAccessibleName(title.tr()); });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);

  if (options.leading) {
    m_leading = options.leading;
  } else if (options.icon) {
    m_leading = options.icon->build(std::nullopt, 24);
  }
  if (m_leading) {
    // A built icon lets the mouse through, so a click on it lands on the row. A leading widget
    // from the caller keeps its own mouse events and can be interactive.
    m_leading->setAttribute(Qt::WA_TransparentForMouseEvents, !options.leading);
    row->addWidget(m_leading, 0, Qt::AlignVCenter);
  }

  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  m_title = new TText(options.title, TText::role(&TTextTheme::bodyLarge), TText::onSurface(), this);
  m_title->setWordWrap(true);
  m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(m_title);
  if (options.subtitle) {
    m_subtitle = new TText(*options.subtitle, TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant(), this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_subtitle);
  }
  row->addLayout(texts, 1);

  // Built for plain rows as well, so applyState() needs no null check. While hidden it takes no
  // room in the layout, and the texts get its width.
  m_check = TIcon::material(kSettingsTileCheck).build(std::nullopt, 24, this);
  m_check->setObjectName(QStringLiteral("settingsTileCheck"));
  m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(m_check, 0, Qt::AlignVCenter);
  if (options.trailing) {
    m_trailing = options.trailing;
    m_trailing->setMaximumWidth(kTrailingMaximumWidth);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
  }

  // The layout gives the height for a width, so wrapped titles and subtitles make the row taller.
  setMinimumHeight(kSettingsTileMinimumHeight);
  // Disabling sends EnabledChange at once, which leads through changeEvent() to applyState(), so
  // the title and the check mark must exist before this line.
  setEnabled(options.enabled);
  setCursor(options.enabled && (m_onTap || m_selectable) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(m_onTap || m_selectable ? Qt::StrongFocus : Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, &TSettingsListTile::tapped);
  TWidgetTheme::watch(this, [this] { applyState(); });
  applyState();
}

TText* TSettingsListTile::trailingText(TTranslatable text, QWidget* parent) {
  auto* label = new TText(std::move(text), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant(), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A name longer than the trailing room ("Meridova (Dunkel)") goes on over a further line instead of being cut.
  label->setWordWrap(true);
  label->setMaximumLines(3);
  // Lets a tap on the text reach the row beneath it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// Changes the mark without running m_onTap, so an owner can call it from its own action without
// starting that action again. Plain rows ignore it.
void TSettingsListTile::setSelected(bool selected) {
  if (!m_selectable || m_selected == selected) return;
  m_selected = selected;
  applyState();
}

void TSettingsListTile::tapped() {
  if (!isEnabled()) return;
  if (!m_selectable) {
    if (m_onTap) m_onTap();
    return;
  }
  // The check mark follows at once; the action waits for the frame that shows it, also when the row was
  // already selected and stays so.
  const bool next = m_mayDeselect ? !m_selected : true;
  if (next != m_selected) {
    m_selected = next;
    applyState();
  }
  if (!m_onTap) return;
  // The row may be deleted before the frame comes, for instance when its action's owner rebuilds
  // the list, so the pointer is checked first.
  postFrame([self = QPointer<TSettingsListTile>(this)] {
    if (self && self->m_onTap) self->m_onTap();
  });
  // A tap on a row that stays selected skips applyState() and its repaint, so one is requested
  // here for that case too.
  update();
}

void TSettingsListTile::applyState() {
  m_check->setVisible(m_selectable && m_selected);
  const bool enabled = isEnabled();
  const auto disabled = [this](const TThemeData&) { return TWidgetTheme::disabledColor(this); };
  m_title->setColorOf(enabled ? TText::onSurface() : disabled);
  if (m_subtitle) m_subtitle->setColorOf(enabled ? TText::onSurfaceVariant() : disabled);
  update();
}

void TSettingsListTile::changeEvent(QEvent* event) {
  TInteractiveButton::changeEvent(event);
  // Also arrives when a parent widget is enabled or disabled, so the colours follow in that case
  // as well.
  if (event->type() == QEvent::EnabledChange) applyState();
}

// Paints from the bottom up: the selection tint (primary at 8 percent), the interaction layer,
// then the focus ring, so the ring stays visible over both. The texts, icons and switch are child
// widgets and are drawn on top afterwards.
void TSettingsListTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TThemeData& theme = TWidgetTheme::theme(this);
  QPainterPath shape;
  shape.addRect(rect());
  if (m_selectable && m_selected) p.fillPath(shape, TWidgetTheme::withOpacity(theme.colorScheme.primary, 0.08));
  if (isEnabled() && (m_onTap || m_selectable))
    TWidgetTheme::paintStateLayer(p, shape, theme.colorScheme.onSurface, interaction());
  if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(p, shape, theme.colorScheme.primary);
}

// A tile made by `build` is tied to the `shown` value it was built with: its tap and its switch
// both ask for the opposite of that value. The value itself is held by the returned builder, not
// by the tile, so a flip has to go through the builder's toggle().
TSwitchBuilder* TSettingsListTile::switchButton(std::function<void(bool)> onChanged, TTranslatable title, bool value,
                                                SwitchOptions options, QWidget* parent) {
  auto build = [onChanged, title, options](QWidget* context, bool shown, TSwitchBuilder::Toggle) -> QWidget* {
    // The cast relies on the context being the TSwitchBuilder that calls this function.
    auto* holder = static_cast<TSwitchBuilder*>(context);
    // A requested value: asked first when there is a check, then the switch flips and the report follows.
    auto request = [holder, onChanged, willChange = options.onWillChange](bool next) {
      auto flip = [holder, onChanged, next] {
        // Two quick taps on a switch that is off both ask for true. The first answer flips it; the
        // second finds the value already there and stops, so onChanged is not called twice.
        if (holder->value() == next) return;
        holder->toggle({.callback = [onChanged, next] { if (onChanged) onChanged(next); },
                        .delay = TSwitch::kReportDelayMs});
      };
      if (!willChange) {
        flip();
        return;
      }
      // flip holds a plain pointer to the builder, so it must not run after the builder is gone;
      // that is why holder is passed along with the future.
      continueWhileAlive(guarded<bool>([&] { return willChange(next); }), holder,
                         [flip](const QFuture<bool>& answer) {
                           // Refusal is the default: an invalid or cancelled future, one without a
                           // result and one whose result() throws all leave the switch where it
                           // is. The checks come before result() because reading a future that has
                           // no result is not allowed.
                           bool allowed = false;
                           try {
                             allowed = answer.isValid() && !answer.isCanceled() && answer.resultCount() > 0 &&
                                       answer.result();
                           } catch (...) {
                           }
                           if (allowed) flip();
                         });
    };
    auto* control = new TSwitchControl(shown);
    auto* tile = new TSettingsListTile({.title = title,
                                        .subtitle = options.description,
                                        .icon = options.icon,
                                        .trailing = control,
                                        .onTap = [request, shown] { request(!shown); }});
    tile->setObjectName(QStringLiteral("settingsSwitchTile"));
    // A click on the switch is handled by the switch and does not reach the tile's onTap, so it
    // needs its own way to the same request.
    QObject::connect(control, &QAbstractButton::clicked, tile, [control, request, shown] {
      // The switch moves only once the change is allowed.
      control->setValue(shown);
      request(!shown);
    });
    return tile;
  };
  return new TSwitchBuilder(value, true, build, parent);
}

// ------------------------------------------------------------------------------------------- TSettingsListView

TSettingsListView::TSettingsListView(QList<QWidget*> groups, QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget()), m_column(new QVBoxLayout(m_content)) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_content->setObjectName(QStringLiteral("settingsListContent"));
  m_column->setContentsMargins(0, 0, 0, 24);
  m_column->setSpacing(8);
  // Takes up the spare height below the groups so they stay at the top. It must remain the last
  // item: addGroup() inserts before it and clear() stops at it.
  m_column->addStretch(1);
  for (QWidget* group : groups) addGroup(group);
  setWidget(m_content);
  TWidgetTheme::watch(this, [this] {
    const TThemeData& theme = TWidgetTheme::theme(this);
    const QString background = TWidgetTheme::css(theme.scaffoldBackgroundColor);
    // The selector names the content widget, since a bare background rule would also be applied to
    // the widgets inside it.
    m_content->setStyleSheet(QStringLiteral("#settingsListContent { background: %1; }").arg(background));
    setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: none; }").arg(background) +
                  TWidgetTheme::scrollBarStyleSheet(theme));
  });
}

// The last index belongs to the stretch: with two groups count() is 3, and the new group goes in
// at index 2, after both.
void TSettingsListView::addGroup(QWidget* group) { m_column->insertWidget(m_column->count() - 1, group); }

void TSettingsListView::clear() {
  // One item is left over on purpose, the stretch that addGroup() counts on.
  while (m_column->count() > 1) {
    QLayoutItem* item = m_column->takeAt(0);
    // Out of the list at once (a tap of one of its rows may still be running), deleted later.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt() hands over the layout item, which the caller must delete. Doing so does not delete
    // the widget, which lives on until its deferred deletion.
    delete item;
  }
}
