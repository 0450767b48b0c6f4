#include "uikit/widgets/text.widget.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

#include "uikit/widgets/widget_theme.h"

TText::StyleOf TText::role(TTextStyle TTextTheme::*member) {
  return [member](const TThemeData& theme) { return theme.textTheme.*member; };
}
TText::ColorOf TText::onSurface() {
  return [](const TThemeData& t) { return t.colorScheme.onSurface; };
}
TText::ColorOf TText::onSurfaceVariant() {
  return [](const TThemeData& t) { return t.colorScheme.onSurfaceVariant; };
}
TText::ColorOf TText::primary() {
  return [](const TThemeData& t) { return t.colorScheme.primary; };
}

TText::TText(TTranslatable text, StyleOf style, ColorOf color, QWidget* parent)
    : QLabel(parent), m_text(std::move(text)), m_style(std::move(style)), m_color(std::move(color)) {
  setTextFormat(Qt::PlainText);
  // Inside a button a label would otherwise take the button's text role.
  setForegroundRole(QPalette::WindowText);
  TWidgetTheme::watch(this, [this] { apply(); });
}

void TText::setTranslatable(TTranslatable text, QVariantMap args) {
  m_text = std::move(text);
  m_args = std::move(args);
  refreshText();
}

void TText::setColorOf(ColorOf color) {
  m_color = std::move(color);
  apply();
}

void TText::setStyleOf(StyleOf style) {
  m_style = std::move(style);
  apply();
}

void TText::setMaximumLines(int lines) {
  m_maximumLines = lines;
  refreshText();
}

void TText::setWrapAnywhere(bool wrap) {
  m_wrapAnywhere = wrap;
  setWordWrap(wrap || wordWrap());
  updateGeometry();
  update();
}

void TText::apply() {
  setFont(TWidgetTheme::font(m_style(TWidgetTheme::theme(this))));
  applyColour();
  refreshText();
}

QColor TText::colour() const {
  const TThemeData& theme = TWidgetTheme::theme(this);
  return m_color ? m_color(theme) : m_style(theme).color.value_or(theme.colorScheme.onSurface);
}

void TText::applyColour() {
  const QColor colour = this->colour();
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, colour);
  pal.setColor(QPalette::Text, colour);
  setPalette(pal);
}

void TText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A style sheet set on a container (its colours after a switch of mode) polishes the label again, which puts
  // back the palette the label had when first polished: the colour of the mode before.
  if (event->type() == QEvent::StyleChange && palette().color(QPalette::WindowText) != colour()) applyColour();
}

void TText::refreshText() {
  const QString full = m_args.isEmpty() ? m_text.tr() : m_text.trArgs(m_args);
  setToolTip(QString());
  if (m_maximumLines <= 0 || width() <= 0) {
    setText(full);
    return;
  }
  // Lay the text out at the current width and cut it after the last allowed line.
  QTextLayout layout(full, font());
  QTextOption option;
  option.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QString shown;
  int lines = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    ++lines;
    if (lines == m_maximumLines) {
      // The rest on one line; its own blanks stay (a moment keeps two before its offset).
      QString rest = full.mid(line.textStart());
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      shown += fontMetrics().elidedText(rest.trimmed(), Qt::ElideRight, width());
      break;
    }
    shown += full.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  setText(shown);
  if (shown != full) setToolTip(full);
}

void TText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (m_maximumLines > 0) refreshText();
}

int TText::naturalWidth() const {
  const QString full = m_args.isEmpty() ? m_text.tr() : m_text.trArgs(m_args);
  int widest = 0;
  for (const QString& line : full.split(QLatin1Char('\n'))) widest = qMax(widest, fontMetrics().horizontalAdvance(line));
  return widest + 2;
}

QSize TText::sizeHint() const {
  if (!wordWrap()) {
    QSize hint = QLabel::sizeHint();
    // A text cut to fit a narrow moment still asks for the room of the whole text, so that it shows whole
    // again once the row has grown.
    if (m_maximumLines > 0) hint.setWidth(qMax(hint.width(), naturalWidth()));
    return hint;
  }
  const int width = qMin(naturalWidth(), 400);
  return {width, heightForWidth(width)};
}

QSize TText::minimumSizeHint() const {
  if (!wordWrap()) return QLabel::minimumSizeHint();
  return {qMin(naturalWidth(), 80), fontMetrics().height()};
}

qreal TText::layOutAnywhere(QTextLayout& layout, int width) const {
  layout.setText(text());
  layout.setFont(font());
  QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(qMax(1, width));
    line.setLeadingIncluded(true);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

void TText::paintEvent(QPaintEvent* event) {
  // QLabel wraps at word boundaries only: a word wider than the line would run past the edge, cut.
  if (!breaksAnywhere()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect();
  QTextLayout layout;
  const qreal height = layOutAnywhere(layout, area.width());
  qreal top = area.top();
  if (alignment() & Qt::AlignVCenter) top += (area.height() - height) / 2;
  else if (alignment() & Qt::AlignBottom) top += area.height() - height;
  painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
  layout.draw(&painter, QPointF(area.left(), top));
}

int TText::heightForWidth(int width) const {
  if (breaksAnywhere()) {
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    return int(std::ceil(layOutAnywhere(layout, width - margins.left() - margins.right()))) + margins.top() + margins.bottom();
  }
  if (m_maximumLines > 0) {
    const int full = QLabel::heightForWidth(width);
    return qMin(full, m_maximumLines * fontMetrics().lineSpacing());
  }
  return QLabel::heightForWidth(width);
}
