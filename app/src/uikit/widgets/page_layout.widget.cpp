/*
 * Builds the page body: cards that paint their own surface, a column whose background shows in the
 * gaps between them, a page that puts a title row above the column, and an elevated card for
 * panels. The page and the cards share one helper for their title rows. Colours are looked up at
 * each paint rather than stored, so the theme callbacks only need to request a repaint. The page's
 * top gap is the one measure that follows the screen state, and it is set again on each change.
 */
#include "uikit/widgets/page_layout.widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
// A title on one line (or free space without one), then the actions.
QHBoxLayout* pageTitleRow(const std::optional<TTranslatable>& title, TText::StyleOf style, TText::ColorOf color,
                      const QList<QWidget*>& actions, QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  if (title) {
    auto* text = new TText(*title, std::move(style), std::move(color), parent);
    text->setMaximumLines(1);
    // Ignoring the width hint keeps a long title from widening the page; the stretch of 1 gives it
    // whatever the actions leave.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
  } else {
    row->addStretch(1);
  }
  for (QWidget* action : actions) row->addWidget(action, 0, Qt::AlignVCenter);
  return row;
}
}  // namespace

// ------------------------------------------------------------------------------------------------- TPageCard

TPageCard::TPageCard(Options options, QWidget* parent) : QWidget(parent) {
  const bool header = options.title || !options.headerActions.isEmpty();
  // The extra padding is added to a given padding as well as to the default. A titled card with
  // only an extra 4 on top gets 32, 16, 32, 16.
  m_padding = options.padding.value_or(QMargins(32, header ? 12 : 16, 32, 16)) + options.extraPadding;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // m_header stays null without a title or actions, which is what hasHeader() reports.
  if (header) {
    m_header = new QWidget(this);
    QHBoxLayout* row = pageTitleRow(options.title, TText::role(&TTextTheme::titleMedium), TText::primary(),
                                options.headerActions, m_header);
    row->setContentsMargins(options.headerPadding.value_or(QMargins(16, 12, 16, 0)));
    m_header->setLayout(row);
    column->addWidget(m_header);
  }
  m_contentBox = new QWidget(this);
  auto* box = new QVBoxLayout(m_contentBox);
  box->setContentsMargins(m_padding);
  box->setSpacing(0);
  if (options.content) box->addWidget(options.content);
  column->addWidget(m_contentBox);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TPageCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::scheme(this).surface);
}

// ------------------------------------------------------------------------------------------- TPageCardColumn

TPageCardColumn::TPageCardColumn(QList<QWidget*> cards, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSpacing);
  for (QWidget* card : cards) column->addWidget(card);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TPageCardColumn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::theme(this).colors().desktopBackgroundColor);
}

// ----------------------------------------------------------------------------------------------- TPageLayout

TPageLayout::TPageLayout(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  // Created without a parent: the scroll area or the outer layout adopts it below.
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The gap is a widget, not layout spacing, so that applyScreen can change its height later.
  m_topGap = new QWidget(inner);
  column->addWidget(m_topGap);
  if (m_options.title || !m_options.actions.isEmpty()) {
    QHBoxLayout* row = pageTitleRow(m_options.title, TText::role(&TTextTheme::titleLarge), TText::onSurface(),
                                m_options.actions, inner);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    column->addLayout(row);
    column->addSpacing(8);
  }
  // When scrolling, the column keeps its natural height and the stretch after it takes the spare
  // room; otherwise the column itself takes the rest of the page.
  if (m_options.column) column->addWidget(m_options.column, m_options.scrollable ? 0 : 1);
  if (m_options.scrollable) column->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  if (m_options.scrollable) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so only vertical scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns the background filling of its widget on.
    inner->setAutoFillBackground(false);
    TWidgetTheme::styleScrollBars(scroll);
    outer->addWidget(scroll);
  } else {
    outer->addWidget(inner);
  }

  ScreenNotifier& screen = providedOr(m_options.screen, screenProvider);
  // The resolved notifier is stored back because topGap() dereferences m_options.screen unchecked;
  // this has to precede the first applyScreen(). The pointer is not owned.
  m_options.screen = &screen;
  connect(&screen, &TNotifierBase::changed, this, [this] { applyScreen(); });
  applyScreen();
}

int TPageLayout::topGap() const { return m_options.screen->state().isDesktop && m_options.title ? 24 : 12; }

void TPageLayout::applyScreen() { m_topGap->setFixedHeight(topGap()); }

// ------------------------------------------------------------------------------------------------ TPanelCard

TPanelCard::TPanelCard(QWidget* content, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // These margins must match the card rectangle in paintEvent, or the content would not line up
  // with the painted card.
  layout->setContentsMargins(kShadowMargin, 1, kShadowMargin, kShadowMargin + 1);
  if (content) layout->addWidget(content);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  TWidgetTheme::watch(this, [this] { update(); });
}

QColor TPanelCard::cardColor() const { return TWidgetTheme::scheme(this).surfaceContainerLow; }

void TPanelCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the shadow inside the widget, with more below than above: a widget
  // of 100 by 200 gets a card of 94 by 195 at (3, 1). The shadow is painted first so that the card
  // covers its inner part.
  const QRectF card = QRectF(rect()).adjusted(kShadowMargin, 1, -kShadowMargin, -kShadowMargin - 1);
  TWidgetTheme::paintShadow(p, card, kRadius, 3, TWidgetTheme::scheme(this).shadow);
  QPainterPath path;
  path.addRoundedRect(card, kRadius, kRadius);
  p.fillPath(path, cardColor());
}
