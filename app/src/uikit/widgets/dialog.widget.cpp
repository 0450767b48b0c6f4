/*
 * Lays out dialog panels, works out the size they ask for, and leaves opening and closing to
 * TModalRoute. The constructor stacks the title row, the body and the action bar in one vertical
 * layout. The size hint takes the widest of these parts, bounds it, and only then asks the layout
 * for the height at that width. TDialog::show runs the builder, wraps the result in a TDialogFrame
 * if a size limit is given, and opens it as a route. Both kinds of panel share the colour lookup
 * and the painting.
 */
#include "uikit/widgets/dialog.widget.h"

#include <QAbstractButton>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "uikit/widgets/fit_scroll_area.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/overflow_bar.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr int kDialogPadding = 24;
constexpr int kDialogTitleGap = 16;
constexpr int kDialogActionsGap = 24;

// The width a widget would take when nothing squeezes it.
int dialogNaturalWidth(const QWidget* widget) {
  // A missing part counts as 0, so callers can compare widths without checking for null.
  if (!widget) return 0;
  if (const auto* text = qobject_cast<const TText*>(widget)) return text->naturalWidth();
  return widget->sizeHint().width();
}

void paintDialogPanel(QWidget* widget, const QColor& colour, double radius) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(widget->rect()), radius, radius);
  p.fillPath(path, colour);
}

// A given colour wins over the dialog theme's, and the scheme's surface comes last. The paint
// handlers ask again each time, so a theme change needs only a repaint.
QColor dialogColour(const QWidget* widget, const std::optional<QColor>& given) {
  if (given) return *given;
  const TThemeData& theme = TWidgetTheme::theme(widget);
  return theme.dialogTheme.backgroundColor.value_or(theme.colorScheme.surface);
}
}  // namespace

// ---------------------------------------------------------------------------------------------- TDialogFrame

TDialogFrame::TDialogFrame(QWidget* child, QSize maximumSize, QMargins padding, std::optional<QColor> background,
                           QWidget* parent)
    : QWidget(parent), m_child(child), m_maximumSize(maximumSize), m_padding(padding), m_background(background) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->addWidget(child);
  setMaximumSize(maximumSize);
  TWidgetTheme::watch(this, [this] { update(); });
}

// The height is taken at the capped width, not at the width the layout would like: a layout asking
// for 700 under a limit of 500 is measured at 500, where wrapped text needs more lines.
QSize TDialogFrame::sizeHint() const {
  const int width = qMin(m_maximumSize.width(), layout()->sizeHint().width());
  return {width, heightForWidth(width)};
}

int TDialogFrame::heightForWidth(int width) const {
  // A box layout answers -1 for the height at a width when none of its items depends on the width,
  // hence the plain size hint in that case.
  const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
  return qMin(m_maximumSize.height(), height);
}

QColor TDialogFrame::backgroundColor() const { return dialogColour(this, m_background); }

void TDialogFrame::paintEvent(QPaintEvent*) { paintDialogPanel(this, backgroundColor(), kRadius); }

// --------------------------------------------------------------------------------------------------- TDialog

TDialog::TDialog(QWidget* title, QWidget* content, QList<QWidget*> actions, Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_title(title), m_content(content) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  // The gaps are added one by one with the parts they belong to, so an absent title or action bar
  // leaves no empty space.
  m_layout->setSpacing(0);

  if (m_options.backButton) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* back = new TIconButton(TIcon::arrow_back, TTranslatable(), 24, 8, this);
    connect(back, &QAbstractButton::clicked, this, [this] { TDialog::close(this); });
    m_backButton = back;
    row->addWidget(back, 0, Qt::AlignVCenter);
    if (title) row->addWidget(title, 1, Qt::AlignVCenter);
    else row->addStretch(1);
    m_layout->addLayout(row);
    m_layout->addSpacing(kDialogTitleGap);
  } else if (title) {
    m_layout->addWidget(title);
    m_layout->addSpacing(kDialogTitleGap);
  }

  if (content) {
    m_body = new TFitScrollArea(content, this);
    m_body->setMaximumWidth(contentMaximumWidth());
    m_layout->addWidget(m_body, 1);
  }

  // Has to come after the body: the action bar is appended to the end of the layout.
  setActions(actions);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  TWidgetTheme::watch(this, [this] {
    updateGeometry();
    update();
  });
}

void TDialog::setActions(const QList<QWidget*>& actions) {
  if (!m_actions) {
    // The bar and the gap above it are made with the first non-empty list. Later calls reuse them,
    // so a dialog that never had actions has no gap at its foot.
    if (actions.isEmpty()) return;
    m_layout->addSpacing(kDialogActionsGap);
    m_actions = new TOverflowBarLayout(16, 12, Qt::AlignHCenter);
    m_layout->addLayout(m_actions);
  }
  // takeAt hands the layout item over, so it is deleted here. The button itself goes with
  // deleteLater, since this may run from its own click; until then it still exists, which is why
  // it gives up the default role first.
  while (QLayoutItem* item = m_actions->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      if (auto* button = qobject_cast<QAbstractButton*>(old)) TModalRoute::setDefaultButton(button, false);
      old->deleteLater();
    }
    delete item;
  }
  for (QWidget* action : actions) m_actions->addWidget(action);
  // The last action confirms: Enter presses it.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (qobject_cast<QAbstractButton*>(*it)) {
      setDefaultAction(*it);
      break;
    }
  }
  updateGeometry();
}

// Every button in the bar is set, not just the new default, so the previous one loses the role. An
// action that is not in the bar matches none and leaves no default there.
void TDialog::setDefaultAction(QWidget* action) {
  if (!m_actions) return;
  for (int i = 0; i < m_actions->count(); ++i) {
    if (auto* button = qobject_cast<QAbstractButton*>(m_actions->itemAt(i)->widget()))
      TModalRoute::setDefaultButton(button, button == action);
  }
}

QWidget* TDialog::titleText(TTranslatable text) {
  auto* label = new TText(std::move(text), TText::role(&TTextTheme::headlineSmall), TText::onSurface());
  label->setWordWrap(true);
  return label;
}

QWidget* TDialog::bodyText(TTranslatable text) {
  auto* label = new TText(std::move(text), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant());
  label->setWordWrap(true);
  return label;
}

QColor TDialog::backgroundColor() const { return dialogColour(this, m_options.backgroundColor); }

void TDialog::setBackgroundColor(std::optional<QColor> color) {
  m_options.backgroundColor = color;
  update();
}

int TDialog::preferredContentWidth() const {
  int width = dialogNaturalWidth(m_content);
  int title = dialogNaturalWidth(m_title);
  // The 8 is the spacing of the title row set in the constructor; the two have to change together.
  if (m_backButton) title += m_backButton->sizeHint().width() + 8;
  width = qMax(width, title);
  if (m_actions && m_actions->count()) width = qMax(width, m_actions->sizeHint().width());
  // The bounds are for the content, without the padding. With the default maximum, a short text of
  // 100 is raised to 280 - 48 = 232, which makes the dialog 280 wide, and content of 620 is cut to
  // 500, which makes it 548.
  return qBound(kMinimumWidth - 2 * kDialogPadding, width, contentMaximumWidth());
}

QSize TDialog::sizeHint() const {
  const int width = preferredContentWidth() + 2 * kDialogPadding;
  return {width, heightForWidth(width)};
}

// Height 0 sets no lower limit, so a layout may squeeze the dialog below its hint when there is
// little room.
QSize TDialog::minimumSizeHint() const { return {qMin(kMinimumWidth, sizeHint().width()), 0}; }

int TDialog::heightForWidth(int width) const { return m_layout->totalHeightForWidth(width); }

bool TDialog::actionsInRow() const { return m_actions && m_actions->fitsInRow(width() - 2 * kDialogPadding); }

void TDialog::paintEvent(QPaintEvent*) { paintDialogPanel(this, backgroundColor(), TDialogFrame::kRadius); }

QFuture<QVariant> TDialog::show(QWidget* context, const std::function<QWidget*()>& builder,
                                std::optional<QSize> constraints, bool dismissible) {
  QWidget* built = builder();
  TModalRoute::Options options;
  options.dismissible = dismissible;
  // The inset is read before any wrapping, so a TDialog placed inside a frame still passes its own
  // on to the route.
  if (auto* dialog = qobject_cast<TDialog*>(built); dialog && dialog->options().insetPadding) {
    options.insetPadding = *dialog->options().insetPadding;
  }
  QWidget* panel = constraints ? new TDialogFrame(built, *constraints) : built;
  return TModalRoute::open(context, panel, options)->result();
}

bool TDialog::close(const QWidget* inside, QVariant result) { return TModalRoute::pop(inside, std::move(result)); }
