/*
 * Keeps widgets in step with theme and language, and offers the drawing helpers they share.
 * watch() gives a widget a child object that runs its apply function at once, then again when the
 * dark flag or the language differs from the pair it last applied. Apply functions should
 * therefore look colours up through theme() or scheme() on each run instead of holding on to them.
 * The painting helpers keep no state of their own and put the painter back as they found it.
 */
#include "uikit/widgets/widget_theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QWidget>

#include "uikit/design/design.h"
#include "uikit/design/design_context.h"
#include "uikit/design/fonts.h"
#include "core/locale/localization.h"

namespace TWidgetTheme {

namespace {

// Re-applies a widget's look when what it depends on has changed; compares first, so that showing a
// widget again costs nothing.
class TThemeWatcher : public QObject {
 public:
  // The watcher is the widget's child and the context object of both connections, so it and they
  // end with the widget. The forced refresh runs apply before watch() returns, so whatever apply
  // touches must exist by then.
  TThemeWatcher(QWidget* widget, std::function<void()> apply) : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
    widget->installEventFilter(this);
    connect(&design(), &TDesign::themeModeChanged, this, [this] { refresh(); });
    connect(&TLocalization::instance(), &TLocalization::localeChanged, this, [this] { refresh(); });
    refresh(true);
  }

 protected:
  // A new parent can bring another pinned mode without any signal from the design. Returning false
  // lets the event go on to the widget.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refresh();
    return false;
  }

 private:
  // A mode signal changes nothing for a widget whose own dark flag stays the same, for instance
  // under a pinned parent. The new values are stored before m_apply runs, so a show or a move
  // caused by apply finds them equal and does not start it again.
  void refresh(bool force = false) {
    if (!m_widget) return;
    const bool dark = TDesignContext::isDarkTheme(m_widget);
    const QString language = TLocalization::currentLanguageCode();
    if (!force && dark == m_dark && language == m_language) return;
    m_dark = dark;
    m_language = language;
    m_apply();
  }

  QPointer<QWidget> m_widget;
  std::function<void()> m_apply;
  bool m_dark = false;
  QString m_language;
};

}  // namespace

void watch(QWidget* widget, std::function<void()> apply) { new TThemeWatcher(widget, std::move(apply)); }

const TThemeData& theme(const QWidget* widget) { return TDesignContext::theme(widget); }
const TColorScheme& scheme(const QWidget* widget) { return theme(widget).colorScheme; }

// The nearest widget with the property wins, starting with `from` itself.
QString pinnedMode(const QWidget* from) {
  for (const QWidget* w = from; w; w = w->parentWidget()) {
    const QVariant mode = w->property(TDesignContext::kThemeModeProperty);
    if (mode.isValid()) return mode.toString();
  }
  return {};
}

// Copies the mode once; a later change on `from` does not follow. With nothing pinned, `to` keeps
// whatever it had.
void carryThemeMode(const QWidget* from, QWidget* to) {
  const QString mode = pinnedMode(from);
  if (!mode.isEmpty()) to->setProperty(TDesignContext::kThemeModeProperty, mode);
}

// Scales the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

// Alpha goes out as an integer from 0 to 255, so an opaque colour taken to 0.28 is written as 71.
QString css(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QFont font(const TTextStyle& style) {
  QFont base(TFonts::body);
  base.setPixelSize(14);
  QFont f = style.toFont(base);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QColor textColor(const TTextStyle& style, const QColor& fallback) { return style.color.value_or(fallback); }

// Lays the text out for real and counts the lines; a width of zero or less gives 0 as well.
int lineCount(const QString& text, const QFont& font, int width) {
  if (text.isEmpty() || width <= 0) return 0;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width has to be set before the next createLine(), since it decides where this line ends
    // and the next begins.
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

QColor disabledColor(const QWidget* widget) { return withOpacity(scheme(widget).onSurface, 0.38); }

void paintStateLayer(QPainter& painter, const QPainterPath& shape, const QColor& content, TInteraction state) {
  double opacity = 0;
  switch (state) {
    case TInteraction::none: return;
    case TInteraction::hovered: opacity = 0.08; break;
    case TInteraction::focused: opacity = 0.10; break;
    case TInteraction::pressed: opacity = 0.12; break;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape, withOpacity(content, opacity));
  painter.restore();
}

// Stacks translucent rounded rectangles from the largest and faintest to the smallest and
// strongest, so the alpha builds up towards the widget. Elevation 4 gives 6 layers: the first
// spreads 4 px at 0.01 of the colour's alpha, the last about 0.67 px at 0.06.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, double elevation, const QColor& color) {
  if (elevation <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const int steps = qMax(2, int(elevation * 1.5));
  const double base = color.alphaF();
  for (int i = steps; i >= 1; --i) {
    const double spread = elevation * double(i) / steps;
    QColor c = color;
    c.setAlphaF(float(base * 0.12 / steps * (steps - i + 1) / 2.0));
    painter.setBrush(c);
    // The spread goes fully down, 0.6 to each side and 0.3 up, as if lit from above. At elevation
    // 4 the caller must leave 4, 2.4 and 1.2 px free around the rectangle.
    painter.drawRoundedRect(rect.adjusted(-spread * 0.6, -spread * 0.3, spread * 0.6, spread), radius + spread,
                            radius + spread);
  }
  painter.restore();
}

void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the path, so the ring reaches 1 px outside the shape.
  painter.setPen(QPen(color, 2));
  painter.drawPath(shape);
  painter.restore();
}

QString scrollBarStyleSheet(const TThemeData& theme) {
  const QColor handle = withOpacity(theme.colorScheme.onSurface, 0.28);
  const QColor hover = withOpacity(theme.colorScheme.onSurface, 0.45);
  return QStringLiteral(
             "QScrollBar:vertical{background:transparent;width:10px;margin:2px;}"
             "QScrollBar:horizontal{background:transparent;height:10px;margin:2px;}"
             "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;margin:0 1px;}"
             "QScrollBar::handle:horizontal{background:%1;border-radius:3px;min-width:32px;margin:1px 0;}"
             "QScrollBar::handle:hover{background:%2;}"
             "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
             "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
      .arg(css(handle), css(hover));
}

void styleScrollBars(QAbstractScrollArea* area) {
  // The sheet goes on the two bars and not on the area, which leaves the area's own style sheet
  // alone.
  watch(area, [area] {
    const QString sheet = scrollBarStyleSheet(theme(area));
    area->verticalScrollBar()->setStyleSheet(sheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
  });
}

}  // namespace TWidgetTheme
