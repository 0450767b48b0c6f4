/*
 * Shows messages one at a time along the bottom edge of a window. TMessageSnackbar hands a bar to
 * the window's messenger, which queues it, places it, shows it and starts its timer. The timeout,
 * the close button and hideCurrent() all end in TSnackbar::close(), whose closed signal brings up
 * the next bar. A tap on the icon or the text switches between two lines and the full text, and
 * heightChanged makes the messenger place the bar again.
 */
#include "uikit/widgets/message_snackbar.widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "core/locale/general.strings.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/timer.h"

namespace {
constexpr int kSnackbarFadeHeight = 20;
constexpr int kSnackbarTextPadding = 14;
constexpr int kSnackbarMinimumHeight = 48;
constexpr int kSnackbarIconSize = 24;
constexpr int kSnackbarLeftPadding = 16;
constexpr int kSnackbarIconGap = 8;
constexpr int kSnackbarCloseGap = 4;

TIcon snackbarIconOfLevel(TMessageLevel level) {
  switch (level) {
    case TMessageLevel::error: return TIcon::materialOutlined(0xf230);  // disabled_by_default
    case TMessageLevel::warning: return TIcon::material(0xf083);        // warning_amber
    // Leaves the switch for the return below, which also serves as the fallback.
    case TMessageLevel::info: break;
  }
  return TIcon::materialOutlined(0xe88e);  // info
}

// The level's icon in the snack bar's foreground colour.
class TSnackbarIcon : public QWidget {
 public:
  TSnackbarIcon(TIcon icon, QWidget* parent) : QWidget(parent), m_icon(std::move(icon)) {
    setFixedSize(kSnackbarIconSize, kSnackbarIconSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, m_icon.pixmap(TWidgetTheme::scheme(this).onInverseSurface(), kSnackbarIconSize, devicePixelRatioF()));
  }

 private:
  TIcon m_icon;
};

// The snack bars of one window: the one on screen and those waiting.
class TSnackbarMessenger : public QObject {
 public:
  // One messenger per window, kept as its direct child; without `create`, a window that has none
  // yields null. The cast rests on the object name alone, so no other direct child may carry that
  // name.
  static TSnackbarMessenger* of(QWidget* window, bool create) {
    // Found by name: the class has no meta-object of its own.
    auto* found = static_cast<TSnackbarMessenger*>(window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
    if (!found && create) found = new TSnackbarMessenger(window);
    return found;
  }

  void enqueue(TSnackbar* snackbar) {
    // An explicit hide keeps a waiting bar from appearing along with its parent window.
    snackbar->hide();
    m_queue.append(snackbar);
    connect(snackbar, &TSnackbar::closed, this, [this, snackbar] {
      // A bar can be closed while it still waits; then it just leaves the queue and the one on
      // screen stays.
      m_queue.removeAll(snackbar);
      if (m_current == snackbar) {
        // Cleared even if nothing waits, since enqueue() shows a new bar at once only when there
        // is no current one.
        m_current = nullptr;
        showNext();
      }
    });
    connect(snackbar, &TSnackbar::heightChanged, this, [this] { relayout(); });
    if (!m_current) showNext();
  }

  TSnackbar* current() const { return m_current; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) relayout();
    // The window is only watched; false lets the event reach it.
    return false;
  }

 private:
  static inline const QString kName = QStringLiteral("meridovaSnackbarMessenger");

  explicit TSnackbarMessenger(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(kName);
    window->installEventFilter(this);
  }

  // Entries whose bar was destroyed while waiting have turned null and are skipped.
  void showNext() {
    while (!m_queue.isEmpty() && !m_queue.first()) m_queue.removeFirst();
    if (m_queue.isEmpty()) return;
    m_current = m_queue.takeFirst();
    // Placed before it is shown, so it doesn't flash at an old position. The timer starts last, so
    // time spent in the queue doesn't count.
    relayout();
    m_current->show();
    m_current->raise();
    m_current->startTimer();
  }

  void relayout() {
    if (!m_current || !m_window) return;
    const int width = m_window->width();
    const int height = m_current->heightForWidth(width);
    // A bar 48 high in a window 600 high starts at 552; it grows upwards when the text expands.
    m_current->setGeometry(0, m_window->height() - height, width, height);
  }

  QPointer<QWidget> m_window;
  QPointer<TSnackbar> m_current;
  QList<QPointer<TSnackbar>> m_queue;
};
}  // namespace

// ---------------------------------------------------------------------------------------------- TSnackbarText

TSnackbarText::TSnackbarText(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text)) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setCursor(Qt::IBeamCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  TWidgetTheme::watch(this, [this] {
    const TThemeData& theme = TWidgetTheme::theme(this);
    setFont(TWidgetTheme::font(theme.textTheme.bodyMedium));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, theme.colorScheme.onInverseSurface());
    pal.setColor(QPalette::Text, theme.colorScheme.onInverseSurface());
    pal.setColor(QPalette::Highlight, TWidgetTheme::withOpacity(theme.colorScheme.onPrimary, 0.24));
    pal.setColor(QPalette::HighlightedText, theme.colorScheme.onInverseSurface());
    setPalette(pal);
    // A new font moves the line breaks, so the text is cut afresh.
    refresh();
  });
}

int TSnackbarText::lineCount(int width) const {
  // Before the first layout, or in a very narrow window, the width can be zero or less; one line
  // is assumed then.
  if (width <= 0) return 1;
  return qMax(1, TWidgetTheme::lineCount(m_full, font(), width));
}

int TSnackbarText::shownLines(int width) const {
  const int lines = lineCount(width);
  if (m_expanded) return lines;
  // A text of five lines shows two while collapsed and five once expanded.
  return qMin(lines, 2);
}

// The same test as in refresh(), so the fade appears just when the text is cut.
bool TSnackbarText::hasFade() const { return !m_expanded && lineCount(width()) > 2; }

void TSnackbarText::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  refresh();
  updateGeometry();
}

void TSnackbarText::refresh() {
  const int w = width();
  // Measured on m_full, never on the label's own text, which may already be the shortened one.
  const int lines = lineCount(w);
  setAlignment(lines <= 1 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignTop));
  if (m_expanded || lines <= 2) {
    setText(m_full);
    return;
  }
  // Two lines, the second cut with "…".
  QTextLayout layout(m_full, font());
  QTextOption option;
  // A word longer than the line is broken inside, so the first line always fits.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  first.setLineWidth(w);
  const QString firstLine = m_full.mid(first.textStart(), first.textLength());
  layout.endLayout();
  // Line breaks in the remainder become blanks, as it has to fit on a single line.
  const QString rest = m_full.mid(first.textStart() + first.textLength()).simplified();
  // The explicit break keeps the two lines apart; eliding to two pixels less than the width leaves
  // the second some room.
  setText(firstLine.trimmed() + QLatin1Char('\n') + fontMetrics().elidedText(rest, Qt::ElideRight, w - 2));
}

QSize TSnackbarText::sizeHint() const {
  const int width = fontMetrics().horizontalAdvance(m_full) + 2;
  // A text 900 wide asks for 600 and, while collapsed, the height of two lines.
  return {qMin(width, 600), heightForWidth(qMin(width, 600))};
}

QSize TSnackbarText::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

// Counts the lines of the full text, so the height doesn't depend on what the label holds at the
// moment.
int TSnackbarText::heightForWidth(int width) const { return shownLines(width) * fontMetrics().lineSpacing(); }

void TSnackbarText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void TSnackbarText::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A drag that selected text ends in a release too; it must not toggle the bar.
  if (event->button() == Qt::LeftButton && !hasSelectedText()) emit tapped();
}

void TSnackbarText::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFade()) return;
  const QColor primary = TWidgetTheme::scheme(this).primary;
  QPainter p(this);
  // Covers the lowest 20 pixels, over the text already drawn, and runs from transparent to the
  // bar's background colour, so the second line seems to sink into it.
  const QRectF fade(0, height() - kSnackbarFadeHeight, width(), kSnackbarFadeHeight);
  QLinearGradient gradient(fade.topLeft(), fade.bottomLeft());
  gradient.setColorAt(0, TWidgetTheme::withOpacity(primary, 0));
  gradient.setColorAt(1, primary);
  p.fillRect(fade, gradient);
}

// -------------------------------------------------------------------------------------------------- TSnackbar

TSnackbar::TSnackbar(TMessageLevel level, QString text, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kSnackbarLeftPadding, 0, 4, 0);
  row->setSpacing(0);
  // The icon stays level with the first line of the text.
  auto* iconBox = new QVBoxLayout();
  // (48 - 24) / 2 = 12 above the icon centres it in a bar of minimum height; in a taller bar it
  // stays at the top.
  iconBox->setContentsMargins(0, (kSnackbarMinimumHeight - kSnackbarIconSize) / 2, 0, 0);
  m_icon = new TSnackbarIcon(snackbarIconOfLevel(level), this);
  m_icon->setCursor(Qt::PointingHandCursor);
  // The icon has no signal of its own, so eventFilter() catches the mouse release and toggles as a
  // tap on the text does.
  m_icon->installEventFilter(this);
  iconBox->addWidget(m_icon);
  iconBox->addStretch(1);
  row->addLayout(iconBox);
  row->addSpacing(kSnackbarIconGap);
  auto* textBox = new QVBoxLayout();
  textBox->setContentsMargins(0, kSnackbarTextPadding, 0, kSnackbarTextPadding);
  m_text = new TSnackbarText(std::move(text), this);
  textBox->addWidget(m_text);
  row->addLayout(textBox, 1);
  row->addSpacing(kSnackbarCloseGap);
  m_closeButton = new TIconButton(TIcon::close, TGeneralStrings::close, 24, 8, this);
  row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
  connect(m_closeButton, &QAbstractButton::clicked, this, &TSnackbar::close);
  connect(m_text, &TSnackbarText::tapped, this, &TSnackbar::toggle);

  m_timer = new TTimer(this);
  m_timer->setSingleShot(true);
  connect(m_timer, &TTimer::timeout, this, &TSnackbar::close);

  TWidgetTheme::watch(this, [this] {
    m_icon->update();
    // Replaces the button's default colour, which is meant for a surface and not for the primary
    // background here.
    m_closeButton->setColorOf([](const QWidget* w) { return TWidgetTheme::scheme(w).onInverseSurface(); });
    update();
  });
}

QColor TSnackbar::backgroundColor() const { return TWidgetTheme::scheme(this).primary; }
QColor TSnackbar::foregroundColor() const { return TWidgetTheme::scheme(this).onInverseSurface(); }

void TSnackbar::startTimer() {
  // A second call doesn't extend a running countdown, and a closed bar waiting for deletion
  // doesn't start one.
  if (!m_closed && !m_timer->isActive()) m_timer->start(kDurationMs);
}

int TSnackbar::remainingTime() const { return m_timer->remainingTime(); }

void TSnackbar::close() {
  // Timer, button and hideCurrent() may all arrive here; the flag makes sure that closed is
  // emitted once.
  if (m_closed) return;
  m_closed = true;
  m_timer->stop();
  // Hidden before the signal, as the messenger shows the next bar from within it.
  hide();
  emit closed();
  // Deferred, because the call can come from the click of the close button, a child that would be
  // deleted in the middle of its own signal.
  deleteLater();
}

void TSnackbar::toggle() {
  // The timer is left running, so an expanded bar still closes on time.
  m_text->setExpanded(!m_text->isExpanded());
  updateGeometry();
  emit heightChanged();
}

int TSnackbar::heightForWidth(int width) const {
  // Must match the margins and gaps of the constructor's layout; the last 4 is the right margin.
  // With a close button 40 wide, a bar of 600 leaves 600 - 16 - 24 - 8 - 4 - 40 - 4 = 504 for the
  // text.
  const int textWidth = width - kSnackbarLeftPadding - kSnackbarIconSize - kSnackbarIconGap - kSnackbarCloseGap - m_closeButton->sizeHint().width() - 4;
  // At a line spacing of 20, one line gives 20 + 28 = 48 and two give 68.
  return qMax(kSnackbarMinimumHeight, m_text->heightForWidth(textWidth) + 2 * kSnackbarTextPadding);
}

QSize TSnackbar::sizeHint() const { return {600, heightForWidth(600)}; }

void TSnackbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
}

bool TSnackbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_icon && event->type() == QEvent::MouseButtonRelease) {
    toggle();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------ TMessageSnackbar

TSnackbar* TMessageSnackbar::build(QWidget* context, TMessageLevel level, const QString& text) {
  // Has no parent yet; it belongs to the caller until show() gives it to the window.
  auto* snackbar = new TSnackbar(level, text);
  TWidgetTheme::carryThemeMode(context, snackbar);
  return snackbar;
}

TSnackbar* TMessageSnackbar::show(QWidget* context, TSnackbar* snackbar) {
  QWidget* window = context->window();
  // The messenger places the bar in window coordinates, so the window must be its parent first.
  snackbar->setParent(window);
  TSnackbarMessenger::of(window, true)->enqueue(snackbar);
  return snackbar;
}

TSnackbar* TMessageSnackbar::show(QWidget* context, TMessageLevel level, const QString& text) {
  return show(context, build(context, level, text));
}

void TMessageSnackbar::hideCurrent(QWidget* context) {
  // If other bars wait, the next one appears at once.
  if (TSnackbar* s = current(context)) s->close();
}

TSnackbar* TMessageSnackbar::current(const QWidget* context) {
  QWidget* window = context->window();
  // Asking doesn't create a messenger, so a window without messages stays as it is.
  TSnackbarMessenger* messenger = TSnackbarMessenger::of(window, false);
  return messenger ? messenger->current() : nullptr;
}
