/*
 * Shows the events screen and turns gestures into calls on EventNotifier, whose state comes back
 * through its changed signal. TEventsPage resolves the state holders and starts the first load
 * once the event loop runs; TEventsView stacks the app bar, filter button, date range and list,
 * giving the same notifier to the parts that show events. The list rebuilds its rows from the
 * published state, while scrolling near its end or picking a date asks for new data. Ways out of
 * the screen go through the TEventsNavigation hooks, two of which are read during construction and
 * must be set before it.
 */
#include "features/events/ui/events.page.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/dates/date_time.extension.h"
#include "astro/settings/current_settings.h"
#include "core/errors/general_error.strings.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/horoscopes/horoscopes.h"
#include "features/events/domain/bloc/event.notifier.h"
#include "features/events/ui/event_filter_button.widget.h"
#include "features/events/ui/events_view.strings.h"
#include "features/filters/filters.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

const char32_t kEventsCloseIcon = 0xe5cd;     // close
const char32_t kEventsMoreIcon = 0xe5d4;      // more_vert
const char32_t kEventsShareIcon = 0xe80d;     // share
const char32_t kEventsClearIcon = 0xe14c;     // clear
const char32_t kEventsErrorIcon = 0xe000;     // error
// Milliseconds a left press must last to count as a long press.
constexpr int kEventsLongPressMs = 500;
// Distance in pixels from the bottom at which the list starts asking for its next page.
constexpr int kEventsLoadMoreDistance = 200;
constexpr int kEventsTileGap = 20;

// The widest range the picker offers while the table's range is unknown.
const TAstroDateTime kEventsPickerFirst{TAstroDateTime::minYear, 1, 1};
const TAstroDateTime kEventsPickerLast{TAstroDateTime::maxYear, 12, 31};

// Equal stretches above and below keep the children in the middle. The layout makes them children
// of the returned box, which then owns them, so callers may create them without a parent.
QWidget* eventsCentred(std::initializer_list<QWidget*> children, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  for (QWidget* child : children) {
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addSpacing(16);
  }
  column->addStretch(1);
  return box;
}

// The thin line between two rows, in the design's divider colour.
class TEventsDivider : public QWidget {
 public:
  explicit TEventsDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    TWidgetTheme::watch(this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The line starts 16 from the left, level with the avatars of the rows, and runs to the right
    // edge.
    p.fillRect(rect().adjusted(16, 0, 0, 0), TWidgetTheme::theme(this).colors().dividerColor);
  }
};

}  // namespace

// Returned by reference so that the code joining the screens can assign it. The static is created
// at the first call, which makes the hook usable whatever the order in which globals are
// initialised. It starts empty, so callers test it before calling.
std::function<void(const THoroscope&, const std::optional<TChartData>&)>& TEventsNavigation::openChart() {
  static std::function<void(const THoroscope&, const std::optional<TChartData>&)> hook;
  return hook;
}

// The app bar tests this hook when it is built, to decide whether its menu button exists. A hook
// set later brings no button to a bar that is already there.
std::function<void(QWidget*, const QList<THoroscope>&)>& TEventsNavigation::shareExport() {
  static std::function<void(QWidget*, const QList<THoroscope>&)> hook;
  return hook;
}

// Tested when the view is built, to decide on the floating button, and looked up again at each
// click.
std::function<void(QWidget*)>& TEventsNavigation::openAstroClock() {
  static std::function<void(QWidget*)> hook;
  return hook;
}

// Looked up at each tap of the filter button, so it may be set or replaced after the screen is
// built.
std::function<void()>& TEventsNavigation::openFilters() {
  static std::function<void()> hook;
  return hook;
}

// ----------------------------------------------------------------------------------------- TEventListTile

TEventListTile::TEventListTile(THoroscope horoscope, std::optional<TChartData> chartData, bool selected,
                               std::function<void(const THoroscope&, const std::optional<TChartData>&)> onTap,
                               std::function<void(const THoroscope&)> onLongPress, QWidget* parent)
    : QWidget(parent),
      m_horoscope(std::move(horoscope)),
      m_chartData(std::move(chartData)),
      m_selected(selected),
      m_onTap(std::move(onTap)),
      m_onLongPress(std::move(onLongPress)),
      m_holdTimer(new QTimer(this)) {
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Makes the layout ask heightForWidth(), without which a row with a two-line name would not get
  // its extra height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  m_holdTimer->setSingleShot(true);
  m_holdTimer->setInterval(kEventsLongPressMs);
  connect(m_holdTimer, &QTimer::timeout, this, [this] {
    // Set before the callback, so that the release ending this press is not taken for a tap as
    // well.
    m_held = true;
    longPress();
  });
  TWidgetTheme::watch(this, [this] { update(); });
}

QSize TEventListTile::sizeHint() const { return {320, heightForWidth(320)}; }

bool TEventListTile::hasHeightForWidth() const { return true; }

// Gives 1 or 2, never more. It has to measure with the same font as paintEvent() draws with, or
// the reserved height and the drawn text would disagree.
int TEventListTile::titleLines(int width) const {
  const QFontMetrics metrics(TWidgetTheme::theme(this).textTheme.bodyLarge.toFont(font()));
  return metrics.horizontalAdvance(m_horoscope.getFullName()) > titleWidth(width) ? 2 : 1;
}

// What is left beside the avatar, its margin and gap, and the right margin. With the avatar 80
// wide, a row of 320 leaves 320 - 116 - 16 = 188, so a name 200 wide takes two lines. paintEvent()
// computes the same width for its text box; change both together.
int TEventListTile::titleWidth(int width) const {
  return width - (16 + kAvatarSize + kEventsTileGap) - 16;
}

int TEventListTile::heightForWidth(int width) const {
  // A name too long for one line takes a second one rather than being cut.
  const QFontMetrics metrics(TWidgetTheme::theme(this).textTheme.bodyLarge.toFont(font()));
  // 56 holds a one-line name and the date; a second line adds exactly one line spacing of the
  // title font.
  return 56 + (titleLines(width) - 1) * metrics.lineSpacing();
}

void TEventListTile::tap() {
  // The chart data is passed on even when absent; the receiver decides what to do without it.
  if (m_onTap) m_onTap(m_horoscope, m_chartData);
}

// Reached in two ways: from the timer after a held left press, and from the release of the right
// button.
void TEventListTile::longPress() {
  if (m_onLongPress) m_onLongPress(m_horoscope);
}

void TEventListTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const TThemeData& theme = TWidgetTheme::theme(this);
  if (m_selected) p.fillRect(rect(), TWidgetTheme::withOpacity(theme.colorScheme.onSurface, 0.05));
  // The avatar is 80 wide and as high as a cell is wide.
  const double size = kAvatarSize;
  const double left = 16;
  // The picture is centred in a square of the avatar's size, which may be taller than the row. In
  // a row of 56 the square starts at -12 and the 24 high symbols at 16, leaving 16 above and below
  // them.
  TEventListTileAvatar::paint(p, QPointF(left, (height() - size) / 2.0), size, m_horoscope, m_selected, this);
  const double textLeft = left + size + kEventsTileGap;
  const QRectF textBox(textLeft, 6, width() - textLeft - 16, height() - 12);
  const QFont titleFont = theme.textTheme.bodyLarge.toFont(font());
  const QFont subtitleFont = theme.textTheme.bodyMedium.toFont(font());
  p.setFont(titleFont);
  p.setPen(theme.colorScheme.onSurface);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics subtitleMetrics(subtitleFont);
  const double subtitleHeight = subtitleMetrics.lineSpacing();
  // The title gets the height left above the date line and a gap of 2. It is aligned to the bottom
  // of that box, so one line or two both end just above the date.
  const QRectF titleBox(textBox.left(), textBox.top(), textBox.width(), textBox.height() - subtitleHeight - 2);
  const QString name = m_horoscope.getFullName();
  if (titleLines(width()) == 1)
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignBottom, name);
  else
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, name);
  p.setFont(subtitleFont);
  p.setPen(theme.colorScheme.onSurfaceVariant);
  p.drawText(QRectF(textBox.left(), titleBox.bottom() + 2, textBox.width(), subtitleHeight), Qt::AlignLeft | Qt::AlignTop,
             TDateTimeExtension::toDateTimeString(m_horoscope.timeStamp()));
}

void TEventListTile::mousePressEvent(QMouseEvent* event) {
  // Cleared at each press, so that an earlier hold does not swallow the next tap. Only the left
  // button starts the timer.
  m_held = false;
  if (event->button() == Qt::LeftButton) m_holdTimer->start();
}

void TEventListTile::mouseReleaseEvent(QMouseEvent* event) {
  // Stopped first, so a short press cannot turn into a long one after its release. A press of 300
  // ms ends here as a tap; after 700 ms the timer has already run longPress() and m_held blocks
  // the tap.
  m_holdTimer->stop();
  // Moving off the row before letting go cancels the tap.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::RightButton) {
    longPress();
  } else if (event->button() == Qt::LeftButton && !m_held) {
    tap();
  }
}

// --------------------------------------------------------------------------------------------- TEventList

TEventList::TEventList(EventNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_notifier(&providedOr(notifier, eventProvider)), m_stack(new QStackedLayout(this)) {
  m_loading = eventsCentred({new TLoadingIndicator(40)}, this);
  auto* icon = new QWidget(this);
  icon->setFixedSize(48, 48);
  auto* iconLayout = new QHBoxLayout(icon);
  iconLayout->setContentsMargins(0, 0, 0, 0);
  auto* iconButton = new TIconButton(TIcon::material(kEventsErrorIcon), {}, 48, 0, icon);
  iconButton->setColorOf([](const QWidget* widget) { return TWidgetTheme::scheme(widget).primary; });
  // The button serves as a picture here: it gives the themed icon but takes no clicks. Retrying is
  // left to the button below the text.
  iconButton->setAttribute(Qt::WA_TransparentForMouseEvents);
  iconLayout->addWidget(iconButton);
  m_errorText = new TText(TGeneralErrorStrings::no_internet_connection);
  m_errorText->setAlignment(Qt::AlignCenter);
  m_errorText->setWordWrap(true);
  auto* retryButton = new TDialogButton({.label = TGeneralStrings::retry, .onPressed = [this] { retry(); }});
  m_errorView = eventsCentred({icon, m_errorText, retryButton}, this);

  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TWidgetTheme::styleScrollBars(m_scroll);
  m_rows = new QWidget;
  m_rowsLayout = new QVBoxLayout(m_rows);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(0);
  m_scroll->setWidget(m_rows);
  // The page's background shows through; Qt would fill both with its own palette.
  m_rows->setAutoFillBackground(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_stack->addWidget(m_loading);
  m_stack->addWidget(m_errorView);
  m_stack->addWidget(m_scroll);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  // Added or removed rows change the range without necessarily moving the bar. Listening to this
  // too lets a list too short to scroll far ask for its next page.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
  // Pulled past its top (or F5), the list loads again from its first page.
  m_refresh = new TRefreshIndicator(this, [this] { return m_notifier->refreshList(); });
  connect(m_notifier, &TNotifierBase::changed, this, [this] { rebuild(); });
  // Needs the three stacked views and m_refresh, so it comes last. It shows the state the notifier
  // already has, since the signal reports later changes only.
  rebuild();
}

// Starts over from the first page instead of repeating the request that failed.
void TEventList::retry() { m_notifier->refreshList(); }

bool TEventList::showsLoading() const { return m_stack->currentWidget() == m_loading; }
bool TEventList::showsErrorView() const { return m_stack->currentWidget() == m_errorView; }

// Searches the children of m_rows, so it finds the rows of the latest rebuild and is up to date
// only because rebuild() detaches the old ones.
QList<TEventListTile*> TEventList::tiles() const { return m_rows->findChildren<TEventListTile*>(); }

QStringList TEventList::notes() const {
  QStringList texts;
  for (const TText* text : m_rows->findChildren<TText*>()) texts << text->text();
  return texts;
}

// Chooses between three views: loading comes first, then an error with no events to show, then the
// list. In the first two cases it returns early and leaves the old rows in place behind the
// visible view; they are replaced the next time the list is shown.
void TEventList::rebuild() {
  const TEventState& state = m_notifier->state();
  // Only the list of events can be pulled, not the loading or the error view.
  m_refresh->setEnabled(!state.isLoading() && !(state.error != TEventListError::none && state.horoscopes.isEmpty()));
  if (state.isLoading()) {
    m_stack->setCurrentWidget(m_loading);
    return;
  }
  // Goes by the error field and not by the kind, because a plain state can still carry an error.
  // When events are loaded, the error appears as a note below them instead.
  if (state.error != TEventListError::none && state.horoscopes.isEmpty()) {
    m_errorText->setTranslatable(state.error == TEventListError::loadFailed ? TTranslatable(TEventsViewStrings::loading_failed)
                                                                           : TTranslatable(TGeneralErrorStrings::no_internet_connection));
    m_stack->setCurrentWidget(m_errorView);
    return;
  }
  m_stack->setCurrentWidget(m_scroll);
  // Remembered because the rows are all replaced below; the last line of the function puts the
  // position back.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
    // A row may be the one whose tap led here: it goes once its event is done.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Detached at once because the deletion waits for the event loop; tiles() and notes() would
      // otherwise still find this row among the children of m_rows.
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt() hands the layout item over to the caller, and deleting the item does not delete its
    // widget.
    delete item;
  }
  const bool selecting = !state.selectedHoroscopes.isEmpty();
  // Read once, so that the charts of one rebuild are asked for with the same configuration.
  const THoroscopeConfiguration configuration = currentHoroscopeConfiguration();
  for (qsizetype i = 0; i < state.horoscopes.size(); ++i) {
    const THoroscope& horoscope = state.horoscopes[i];
    const auto onLongPress = [this](const THoroscope& h) {
      // Works as a switch: a second long press on a selected event takes it out of the selection.
      if (m_notifier->isEventSelected(h)) m_notifier->deselectEvent(h);
      else m_notifier->selectEvent(h);
    };
    // While events are selected a tap selects too.
    const auto onTap = [this, selecting, onLongPress](const THoroscope& h, const std::optional<TChartData>& chart) {
      // The value of selecting is copied into the tile, so a tap acts by the selection as it was
      // at this rebuild.
      if (selecting) return onLongPress(h);
      // Without chart data, or with no hook set, the tap does nothing.
      if (chart && TEventsNavigation::openChart()) TEventsNavigation::openChart()(h, chart);
    };
    m_rowsLayout->addWidget(new TEventListTile(horoscope, m_notifier->getChartData(horoscope, configuration),
                                               m_notifier->isEventSelected(horoscope), onTap, onLongPress, m_rows));
    // Lines go between rows and not after the last one: 20 events get 19 lines.
    if (i + 1 < state.horoscopes.size()) {
      m_rowsLayout->addWidget(new TEventsDivider(m_rows));
    }
  }
  // Adds a centred text below what the layout holds so far, so the order of the calls is the order
  // on the screen. As a TText inside m_rows it is also what notes() returns.
  const auto note = [this](TTranslatable text, TText::StyleOf style, TText::ColorOf color) {
    auto* label = new TText(std::move(text), std::move(style), std::move(color), m_rows);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(16, 16, 16, 16);
    m_rowsLayout->addWidget(label);
  };
  // A first page under way has already left through the loading view, so this indicator stands
  // below the list for the other loads.
  if (state.isLoadingMoreEvents) {
    auto* row = new QWidget(m_rows);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->addWidget(new TLoadingIndicator(32, row), 0, Qt::AlignCenter);
    m_rowsLayout->addWidget(row);
  }
  if (!state.hasMore && !state.horoscopes.isEmpty()) {
    note(TEventsViewStrings::all_events_loaded, TText::role(&TTextTheme::bodySmall),
         [this](const TThemeData&) { return TWidgetTheme::disabledColor(this); });
  }
  // The counterpart of the error view: the events loaded so far stay visible, with the reason and
  // a retry button below them.
  if (state.error != TEventListError::none && !state.horoscopes.isEmpty()) {
    note(state.error == TEventListError::loadFailed ? TTranslatable(TEventsViewStrings::loading_failed)
                                                    : TTranslatable(TGeneralErrorStrings::no_internet_connection),
         TText::role(&TTextTheme::bodyMedium), TText::onSurface());
    auto* retryButton = new TDialogButton({.label = TGeneralStrings::retry, .onPressed = [this] { m_notifier->loadMoreEvents(); retry(); }}, m_rows);
    m_rowsLayout->addWidget(retryButton, 0, Qt::AlignHCenter);
  }
  // An empty list counts as "nothing found" only when no load runs. The stretches on both sides
  // centre the note vertically.
  if (state.horoscopes.isEmpty() && !state.isLoadingMoreEvents) {
    m_rowsLayout->addStretch(1);
    note(TEventsViewStrings::no_events_found, TText::role(&TTextTheme::titleMedium), TText::onSurface());
    m_rowsLayout->addStretch(1);
  } else {
    // The floating clock button reaches 84 up from the bottom of the view, 64 for itself and 20
    // for its margin. These 90 let the last row scroll clear of it.
    m_rowsLayout->addSpacing(90);
    m_rowsLayout->addStretch(1);
  }
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

void TEventList::onScroll() {
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // The scroll bar can also signal while another view is in front or the screen is hidden; no page
  // is asked for then.
  if (m_stack->currentWidget() != m_scroll || !isVisible()) return;
  // With a maximum of 1000 this holds from 800 on. With a maximum of 200 or less it holds even at
  // the top. It is true again at each further movement, so loadMoreEvents() has to ignore calls it
  // cannot serve.
  if (bar->value() >= bar->maximum() - kEventsLoadMoreDistance) m_notifier->loadMoreEvents();
}

// ------------------------------------------------------------------------------- TEventDateRangeSelection

namespace {

// An outlined field with a label, the date and a clear button.
class TEventDateField : public QWidget {
 public:
  TEventDateField(TTranslatable label, std::function<void()> onTap, std::function<void()> onClear, QWidget* parent)
      : QWidget(parent), m_label(std::move(label)), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 4, 0);
    row->addStretch(1);
    auto* clear = new TIconButton(TIcon::material(kEventsClearIcon), {}, 18, 6, this);
    connect(clear, &TIconButton::clicked, this, std::move(onClear));
    row->addWidget(clear);
    TWidgetTheme::watch(this, [this] { update(); });
  }
  void setText(QString text) {
    m_text = std::move(text);
    update();
  }
  const QString& text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TThemeData& theme = TWidgetTheme::theme(this);
    const QFont labelFont = theme.textTheme.bodySmall.toFont(font());
    const QFontMetrics labelMetrics(labelFont);
    const QString label = m_label.tr();
    // The top edge lies half a label height down, so the line runs through the middle of the
    // label: a label 16 high puts it at 8. The half pixels centre the 1 wide pen on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, labelMetrics.height() / 2.0, -0.5, -0.5);
    p.setPen(QPen(theme.colorScheme.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
    // The label sits in a gap of the outline.
    const QRectF labelBox(10, 0, labelMetrics.horizontalAdvance(label) + 8, labelMetrics.height());
    p.fillRect(labelBox, theme.scaffoldBackgroundColor);
    p.setFont(labelFont);
    p.setPen(theme.colorScheme.onSurfaceVariant);
    p.drawText(labelBox, Qt::AlignCenter, label);
    p.setFont(theme.textTheme.bodyLarge.toFont(font()));
    p.setPen(theme.colorScheme.onSurface);
    // The right inset keeps the date clear of the clear button, which sits at that end of the
    // field.
    p.drawText(box.adjusted(12, 0, -36, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

 private:
  TTranslatable m_label;
  std::function<void()> m_onTap;
  QString m_text;
};

}  // namespace

TEventDateRangeSelection::TEventDateRangeSelection(EventNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_notifier(&providedOr(notifier, eventProvider)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);
  auto* start = new TEventDateField(TEventsViewStrings::start_date, [this] { selectDate(true); },
                                    [this] { m_notifier->setDate(std::nullopt, true); }, this);
  auto* end = new TEventDateField(TEventsViewStrings::end_date, [this] { selectDate(false); },
                                  [this] { m_notifier->setDate(std::nullopt, false); }, this);
  m_start = start;
  m_end = end;
  row->addWidget(start, 1);
  row->addWidget(end, 1);
  const auto apply = [this, start, end] {
    const TEventState& state = m_notifier->state();
    // An absent bound shows nothing: the query then runs from now or to the same day next month.
    start->setText(state.startTime ? TDateTimeExtension::toLocalizedAstroDisplayString(*state.startTime) : QString());
    end->setText(state.endTime ? TDateTimeExtension::toLocalizedAstroDisplayString(*state.endTime) : QString());
  };
  connect(m_notifier, &TNotifierBase::changed, this, apply);
  TWidgetTheme::watch(this, apply);
}

// The cast relies on the constructor storing a TEventDateField in m_start, and likewise in m_end;
// the class is local to the file, so it is reached through a general widget pointer.
QString TEventDateRangeSelection::startText() const { return static_cast<TEventDateField*>(m_start)->text(); }
QString TEventDateRangeSelection::endText() const { return static_cast<TEventDateField*>(m_end)->text(); }

// Turns a picked day into a bound that includes the whole day: 5 March becomes 00:00 as the start,
// or 23:59:59.999999 as the end. An event in the evening of the last day thus stays within the
// range.
TAstroDateTime TEventDateRangeSelection::boundOfDay(const TAstroDateTime& day, bool isStart) {
  return isStart ? TAstroDateTime(day.year(), day.month(), day.day())
                 : TAstroDateTime(day.year(), day.month(), day.day(), 23, 59, 59, 999, 999);
}

// Returns whole days with first <= initial <= last, whatever the state holds, so the picker opens
// on a day it offers.
TEventDateRangeSelection::TPickerRange TEventDateRangeSelection::pickerRange(const TEventState& state, bool isStart,
                                                                             const TAstroDateTime& today) {
  const auto day = [](const TAstroDateTime& moment) { return TAstroDateTime(moment.year(), moment.month(), moment.day()); };
  // Tuples compare the year first, then the month, then the day, which is the order of the
  // calendar.
  const auto key = [](const TAstroDateTime& moment) { return std::tuple(moment.year(), moment.month(), moment.day()); };
  // The days of the table's events, no other; while its range is unknown every supported year can be picked.
  const TAstroDateTime first = day(state.firstEventDate.value_or(kEventsPickerFirst));
  TAstroDateTime last = day(state.lastEventDate.value_or(kEventsPickerLast));
  // A last day before the first is raised to it, leaving a range of one day.
  if (key(last) < key(first)) last = first;
  // An absent bound opens the picker on today, which the next two lines still fit into the range.
  // With a table starting in 1900, a start in 1850 opens on the first day of the table.
  TAstroDateTime initial = day((isStart ? state.startTime : state.endTime).value_or(today));
  if (key(initial) < key(first)) initial = first;
  if (key(last) < key(initial)) initial = last;
  return {first, initial, last};
}

void TEventDateRangeSelection::selectDate(bool isStart) {
  const auto [first, initial, last] = pickerRange(m_notifier->state(), isStart, TAstroDateTime::currentLocal());
  continueWhileAlive(showAstroDatePicker(this, first, initial, last), this,
                     [this, isStart](const std::optional<TAstroDateTime>& date) {
                       // The answer comes after selectDate() has returned. An answer without a
                       // date leaves the bound alone; clearing it is left to the field's own
                       // button.
                       if (date) m_notifier->setDate(boundOfDay(*date, isStart), isStart);
                     });
}

// ----------------------------------------------------------------------------------------- TEventsAppBar

TEventsAppBar::TEventsAppBar(EventNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_notifier(&providedOr(notifier, eventProvider)), m_stack(new QStackedLayout(this)) {
  m_stack->setContentsMargins(0, 0, 0, 0);
  auto* normal = new TAppBar(new TText(TEventsViewStrings::title, TText::role(&TTextTheme::titleLarge)), {}, false,
                             nullptr, std::nullopt, this);

  auto* titleRow = new QWidget;
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  auto* close = new TIconButton(TIcon::material(kEventsCloseIcon), TEventsViewStrings::deselect_all);
  connect(close, &TIconButton::clicked, this, [this] { m_notifier->clearSelectedHoroscopes(); });
  m_count = new TText(asTranslatable(QString()), TText::role(&TTextTheme::titleLarge));
  titleLayout->addWidget(close);
  titleLayout->addWidget(m_count);
  titleLayout->addStretch(1);
  QList<QWidget*> actions;
  if (TEventsNavigation::shareExport()) {
    auto* more = new TIconButton(TIcon::material(kEventsMoreIcon), TGeneralStrings::more);
    connect(more, &TIconButton::clicked, this, [this, more] {
      auto* menu = new TPopupMenu(more);
      // A new menu is made at each click, so it has to delete itself when it closes or they would
      // pile up under the button.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->addAction(new TPopupMenuItem({.leading = TIcon::material(kEventsShareIcon),
                                          .label = TGeneralStrings::share_export,
                                          .onTap = [this] {
                                            // The selection is read when the entry is tapped, not
                                            // when the menu opens, so what is shared is the
                                            // selection of that moment.
                                            TEventsNavigation::shareExport()(this, m_notifier->state().selectedHoroscopes);
                                          }},
                                         menu));
      // The point below the button's lower left corner, so the menu opens under it.
      menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    actions << more;
  }
  auto* selection = new TAppBar(titleRow, actions, false, nullptr, std::nullopt, this);
  // The order matters: apply() and showsSelection() address the bars by index, 0 for the normal
  // one and 1 for the selection.
  m_stack->addWidget(normal);
  m_stack->addWidget(selection);
  setFixedHeight(TAppBar::kHeight);
  connect(m_notifier, &TNotifierBase::changed, this, [this] { apply(); });
  apply();
}

bool TEventsAppBar::showsSelection() const { return m_stack->currentIndex() == 1; }
QString TEventsAppBar::selectionCountText() const { return m_count->text(); }

void TEventsAppBar::apply() {
  const qsizetype selected = m_notifier->state().selectedHoroscopes.size();
  m_count->setTranslatable(asTranslatable(QString::number(selected)));
  // The selection bar lasts as long as something is selected; deselecting the last event brings
  // the title back.
  m_stack->setCurrentIndex(selected > 0 ? 1 : 0);
}

// ------------------------------------------------------------------------------------------- TEventsView

namespace {

// The floating button that opens the chart of the current moment.
class TAstroClockButton : public QWidget {
 public:
  explicit TAstroClockButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(64, 64);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("astro_clock"));
    TWidgetTheme::watch(this, [this] {
      setToolTip(TTranslatable(TEventsViewStrings::astro_clock).tr());
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TThemeData& theme = TWidgetTheme::theme(this);
    // The button is drawn 56 wide inside the 64 wide widget; the 4 on each side leave room for the
    // shadow, which could not be painted outside the widget.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    TWidgetTheme::paintShadow(p, box, 20, 3, theme.colorScheme.shadow);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colorScheme.primaryContainer);
    p.drawRoundedRect(box, 20, 20);
    const QPixmap icon = TIcon::astro_clock.pixmap(theme.colorScheme.onPrimaryContainer, 40, devicePixelRatioF());
    p.drawPixmap(QRectF(box.center() - QPointF(20, 20), QSizeF(40, 40)), icon, icon.rect());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        TEventsNavigation::openAstroClock()) {
      TEventsNavigation::openAstroClock()(this);
    }
  }
};

}  // namespace

TEventsView::TEventsView(EventNotifier* notifier, QWidget* parent, EventFilterNotifier* filters) : QWidget(parent) {
  // Resolved once and passed on, so the bar, the dates and the list follow the same state holder.
  EventNotifier* events = &providedOr(notifier, eventProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_appBar = new TEventsAppBar(events, this);
  // No filter holder means no button here, whereas TEventFilterButton itself would fall back to
  // the provider when given null.
  if (filters) m_filterButton = new TEventFilterButton(filters, this);
  m_dates = new TEventDateRangeSelection(events, this);
  m_list = new TEventList(events, this);
  column->addWidget(m_appBar);
  if (m_filterButton) column->addWidget(m_filterButton);
  column->addWidget(m_dates);
  column->addWidget(m_list, 1);
  TWidgetTheme::watch(this, [this] { update(); });
  if (TEventsNavigation::openAstroClock()) {
    m_clock = new TAstroClockButton(this);
    // The button is not in the column; it lies over the list and has to be raised above it.
    // resizeEvent() gives it its place.
    m_clock->raise();
  }
}

void TEventsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
}

void TEventsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the button 20 from the right and bottom edges: in a view of 400 by 800 it goes to 316,
  // 716.
  if (m_clock) m_clock->move(width() - m_clock->width() - 20, height() - m_clock->height() - 20);
}

// ------------------------------------------------------------------------------------------- TEventsPage

TEventsPage::TEventsPage(EventNotifier* notifier, QWidget* parent, EventFilterNotifier* filters) : QWidget(parent) {
  // Both holders are resolved here and captured as pointers below, so they must outlive the page.
  // The page itself is the timer's context: if it is destroyed first, the callback does not run.
  EventNotifier* events = &providedOr(notifier, eventProvider);
  EventFilterNotifier* eventFilters = &providedOr(filters, eventFilterProvider);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new TEventsView(events, this, eventFilters);
  layout->addWidget(m_view);
  // After the first frame: select the destination, turn the filters on (they narrow the list from then on) and
  // load the first page (once per list; the filters' hand-over has already left the initial state).
  QTimer::singleShot(0, this, [events, eventFilters] {
    // Without a global container there is no navigator to tell, and the rest still runs.
    if (hasGlobalContainer()) readProvider(navigatorProvider).ensureLeftPanelSelectedIndex(1);
    // Has to be read before the toggle. Asked afterwards, the answer could be no, and
    // loadInitialEvents(), which also fetches the table's date range, would be skipped.
    const bool first = events->state().isInitial();
    // The call switches between on and off, so it is made only while the filters are off;
    // otherwise opening the page again would turn them off.
    if (!eventFilters->state().filtersEnabled) eventFilters->toggleFiltersEnabled(*events);
    if (first) events->loadInitialEvents();
  });
}
