/*
 * Fades a widget from its old look to its new one. run() grabs a picture of the root, applies the
 * change and lays the picture over the root as a child widget. An animation takes the opacity from
 * 1 to 0, repainting at each step, and its end schedules the overlay's deletion. An event filter
 * on the root keeps the overlay on top and at the root's size.
 */
#include "uikit/widgets/theme_transition.widget.h"

#include <QPainter>
#include <QVariantAnimation>

TThemeTransition* TThemeTransition::run(QWidget* root, const std::function<void()>& change) {
  if (!root || !root->isVisible() || root->size().isEmpty()) {
    change();
    return nullptr;
  }
  // A transition still running is part of what the window shows now.
  const QPixmap picture = root->grab();
  // Deleted at once, not later, so that of() can't find the old overlay beside the new one.
  if (TThemeTransition* running = of(root)) delete running;
  change();
  return new TThemeTransition(root, picture);
}

TThemeTransition* TThemeTransition::of(const QWidget* root) {
  return root ? root->findChild<TThemeTransition*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TThemeTransition::TThemeTransition(QWidget* root, QPixmap picture)
    : QWidget(root), m_picture(std::move(picture)), m_animation(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("themeTransition"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(root->rect());
  root->installEventFilter(this);
  m_animation->setStartValue(1.0);
  m_animation->setEndValue(0.0);
  m_animation->setDuration(kDurationMs);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_opacity = value.toDouble();
    update();
  });
  connect(m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
  show();
  raise();
  m_animation->start();
}

bool TThemeTransition::eventFilter(QObject* watched, QEvent* event) {
  // Content shown meanwhile (a dialog's layer, a new page) stays below the fading picture.
  if (watched == parent() && event->type() == QEvent::ChildAdded) raise();
  // Only the overlay follows the new size; the picture keeps its grabbed size at the top left.
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

void TThemeTransition::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setOpacity(m_opacity);
  p.drawPixmap(rect().topLeft(), m_picture);
}
