#include "uikit/widgets/app_bar.widget.h"

#include <QHBoxLayout>

#include "core/app_settings/debug_items.notifier.h"
#include "uikit/design/design.h"
#include "uikit/design/design_context.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/feedback_button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/screen/screen.notifier.h"

namespace {
constexpr int kDefaultTitleSpacing = 16;

TAppBar::Navigation& navigationSlot() {
  static TAppBar::Navigation value;
  return value;
}

// The back arrow in the theme's icon colour (it follows the light/dark mode).
TIconButton* backButton(QWidget* parent, std::function<void()> onPressed) {
  auto* button = new TIconButton(TIcon::arrow_back, TTranslatable(), 24, 12, parent);
  button->setColorOf([](const QWidget* w) {
    return TDesignContext::theme(w).iconTheme.color.value_or(TDesignContext::theme(w).colorScheme.onSurface);
  });
  QObject::connect(button, &QAbstractButton::clicked, parent, std::move(onPressed));
  return button;
}
}  // namespace

void TAppBar::setNavigation(Navigation value) { navigationSlot() = std::move(value); }
const TAppBar::Navigation& TAppBar::navigation() { return navigationSlot(); }

TAppBar::TAppBar(QWidget* title, QList<QWidget*> actions, bool automaticallyImplyLeading, QWidget* leading,
                 std::optional<QMargins> actionsPadding, QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_title(title), m_leading(leading),
      m_automaticallyImplyLeading(automaticallyImplyLeading) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_layout->setContentsMargins(4, 0, 4, 0);
  m_layout->setSpacing(0);
  if (m_leading) {
    m_leading->setParent(this);
    m_layout->addWidget(m_leading);
  }
  m_layout->addSpacing(kDefaultTitleSpacing);
  if (m_title) {
    m_title->setParent(this);
    m_layout->addWidget(m_title, 0, Qt::AlignVCenter | Qt::AlignLeft);
  }
  m_layout->addStretch(1);
  auto* actionBox = new QWidget(this);
  auto* actionLayout = new QHBoxLayout(actionBox);
  actionLayout->setContentsMargins(actionsPadding.value_or(QMargins()));
  actionLayout->setSpacing(0);
  for (QWidget* action : actions) actionLayout->addWidget(action);
  // Below the desktop layout the bar carries the feedback entry while debug items are on (the rail has it
  // on the desktop).
  TDebugItemsEnabledNotifier* debugItems = nullptr;
  ScreenNotifier* screen = nullptr;
  if (hasGlobalContainer()) {
    // A container put together for one screen may lack the settings: then the bar has no entry.
    try {
      debugItems = &readProvider(debugItemsEnabledProvider);
      screen = &readProvider(screenProvider);
    } catch (const std::exception&) {
      debugItems = nullptr;
    }
  }
  if (debugItems && screen) {
    auto* feedback = new TFeedbackButton(actionBox);
    actionLayout->addWidget(feedback);
    auto update = [feedback, debugItems, screen] {
      feedback->setVisible(debugItems->state() && !screen->state().isDesktop);
    };
    connect(debugItems, &TNotifierBase::changed, feedback, update);
    connect(screen, &TNotifierBase::changed, feedback, update);
    update();
  }
  m_layout->addWidget(actionBox);
}

TAppBar* TAppBar::secondary(QWidget* context, QList<QWidget*> actions, QWidget* title,
                            std::function<void()> onBackPressed, QWidget* parent) {
  auto* bar = new TAppBar(title, std::move(actions), false, nullptr, std::nullopt, parent);
  QPointer<QWidget> where = context ? context : bar;
  auto* back = backButton(bar, [where, onBackPressed] {
    if (onBackPressed) onBackPressed();
    else if (where && navigation().pop) navigation().pop(where);
  });
  bar->m_leading = back;
  bar->m_layout->insertWidget(0, back);
  return bar;
}

QSize TAppBar::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

void TAppBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuildLeading();
}

// A page that can go back always gets the automatic back button (and no title spacing); otherwise
// the widget's own flag decides, and without a way back there is nothing to add.
void TAppBar::rebuildLeading() {
  const bool canPop = navigation().canPop && navigation().canPop(this);
  const bool wantsAutomatic = !m_leading && canPop;
  if (wantsAutomatic && !m_automaticLeading) {
    m_automaticLeading = backButton(this, [this] {
      if (navigation().pop) navigation().pop(this);
    });
    m_layout->insertWidget(0, m_automaticLeading);
  } else if (!wantsAutomatic && m_automaticLeading) {
    delete m_automaticLeading;
  }
  // The spacer after the leading slot: none when the page can pop.
  const int spacerIndex = (m_leading || m_automaticLeading) ? 1 : 0;
  if (QSpacerItem* spacer = m_layout->itemAt(spacerIndex) ? m_layout->itemAt(spacerIndex)->spacerItem() : nullptr) {
    spacer->changeSize(canPop ? 0 : kDefaultTitleSpacing, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_layout->invalidate();
  }
}
