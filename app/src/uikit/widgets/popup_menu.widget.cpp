/*
 * Builds themed popup menus whose entries are row widgets of their own. An item keeps its options
 * and makes a row from them whenever a menu asks through createWidget(). A click or key in that
 * row closes the enclosing menu and then triggers the action, and the triggered signal is what
 * runs onTap. Because rows get their label when they are made, a later label change has to reach
 * both the stored options and the rows that exist. The toggle item builds on this by relabelling
 * itself from the settings state and delaying its own change.
 */
#include "uikit/widgets/popup_menu.widget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/app_settings/app_settings.notifier.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/popup_placement.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/timer.h"

using namespace TWidgetTheme;

namespace {

// A tinted icon in a box 24 wide.
class TPopupMenuIconBox : public QWidget {
 public:
  TPopupMenuIconBox(TIcon icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, m_icon.pixmap(theme(this).colors().iconColor, 24, devicePixelRatioF()));
  }

 private:
  TIcon m_icon;
};

class TPopupMenuRow : public QWidget {
 public:
  TPopupMenuRow(QWidgetAction* action, const TPopupMenuItem::Options& options, QWidget* parent)
      : QWidget(parent), m_action(action) {
    // Without this attribute a plain widget gets no HoverEnter or HoverLeave, and event() would
    // never ask for the repaint that shows the highlight.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(TPopupMenuItem::kHeight);
    setMinimumWidth(180);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(0);
    row->addWidget(new TPopupMenuIconBox(options.leading, this));
    row->addSpacing(8);
    m_label = new TText(options.label, TText::role(&TTextTheme::bodyLarge), TText::onSurface(), this);
    row->addWidget(m_label, 1);
    if (options.trailing) {
      row->addSpacing(8);
      row->addWidget(new TPopupMenuIconBox(*options.trailing, this));
    }
  }

  TText* label() const { return m_label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse() && !hasFocus()) return;
    QPainter p(this);
    // The stronger 0.10 is for keyboard focus alone; as soon as the pointer is over the row,
    // focused or not, it is 0.08.
    p.fillRect(rect(), withOpacity(scheme(this).onSurface, hasFocus() && !underMouse() ? 0.10 : 0.08));
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QWidget::event(event);
  }
  // Acts on release, not press, and only inside the row, so dragging off the row before letting go
  // cancels the choice.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      activate();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  // Climbs from the row to the nearest QMenu ancestor and closes that one. A row that sits in no
  // menu still triggers its action.
  void activate() {
    // The menu closes as usual, then the entry's action runs.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* menu = qobject_cast<QMenu*>(w)) {
        menu->close();
        break;
      }
    }
    m_action->trigger();
  }

  QWidgetAction* m_action;
  TText* m_label = nullptr;
};

}  // namespace

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {
  TPopupPlacement::install();
  watch(this, [this] {
    const TThemeData& t = theme(this);
    const QColor background = t.popupMenuTheme.color.value_or(t.colorScheme.surfaceContainer);
    setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;padding:6px 0;}"
                                 "QMenu::item{padding:12px 16px;color:%3;}"
                                 "QMenu::item:selected{background:%4;}")
                      .arg(css(background), css(t.colorScheme.outlineVariant), css(t.colorScheme.onSurface),
                           css(withOpacity(t.colorScheme.onSurface, 0.08))));
    setFont(TWidgetTheme::font(t.textTheme.bodyLarge));
  });
}

// The anchor must be set before popup(): the placement filter reads it while the show event is
// delivered and clears it on hide, so each opening sets it again. For an anchor 80 wide at x 700
// in a window ending at 800, a menu 180 wide would reach 880, so it goes to 780 - 180 = 600.
void TPopupMenu::openBelow(const QWidget* anchor) {
  TPopupPlacement::setAnchor(this, anchor);
  popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

TPopupMenuItem::TPopupMenuItem(Options options, QObject* parent) : QWidgetAction(parent), m_options(std::move(options)) {
  // The action's text is a plain string translated at this moment, while the rows receive the
  // translatable itself.
  setText(m_options.label.tr());
  connect(this, &QAction::triggered, this, [this] {
    if (m_options.onTap) m_options.onTap();
  });
}

void TPopupMenuItem::setLabel(TTranslatable label) {
  m_options.label = std::move(label);
  setText(m_options.label.tr());
  for (QWidget* w : createdWidgets()) {
    // TPopupMenuRow has no Q_OBJECT, so qobject_cast cannot be used to recognise it.
    if (auto* row = dynamic_cast<TPopupMenuRow*>(w)) row->label()->setTranslatable(m_options.label);
  }
}

QWidget* TPopupMenuItem::createWidget(QWidget* parent) {
  auto* row = new TPopupMenuRow(this, m_options, parent);
  carryThemeMode(parent, row);
  return row;
}

// One dismissed key is enough: keys {a, b} with only b dismissed give show_info. An empty key list
// gives hide_info.
TTranslatable TPopupMenuToggleDescriptionItem::labelFor(const QStringList& keys, const QSet<QString>& dismissed) {
  for (const QString& key : keys) {
    if (dismissed.contains(key)) return TGeneralStrings::show_info;
  }
  return TGeneralStrings::hide_info;
}

// The label is worked out before the base class exists, which is why labelFor() is static and the
// notifier is looked up here and again in the body. The keys are copied into each lambda, never
// moved, as they are used several times.
TPopupMenuToggleDescriptionItem::TPopupMenuToggleDescriptionItem(QStringList keys, AppSettingsNotifier* settings,
                                                                 QObject* parent)
    : TPopupMenuItem({.leading = TIcon::materialOutlined(0xe88e),  // info
                      .label = labelFor(keys, providedOr(settings, appSettingsProvider).state().dismissedDescriptions)},
                     parent) {
  AppSettingsNotifier* notifier = &providedOr(settings, appSettingsProvider);
  connect(notifier, &TNotifierBase::changed, this,
          [this, notifier, keys] { setLabel(labelFor(keys, notifier->state().dismissedDescriptions)); });
  connect(this, &QAction::triggered, this, [notifier, keys] {
    // Not cancelled with the menu: the boxes change once it has gone.
    QPointer<AppSettingsNotifier> target = notifier;
    // The application is the timer's context, so deleting this item during the delay does not stop
    // the change. The QPointer covers the other case, a notifier destroyed before the timer fires.
    TTimer::singleShot(kDelayMs, QCoreApplication::instance(), [target, keys] {
      if (target) target->toggleDescriptionsVisibility(keys);
    });
  });
}
