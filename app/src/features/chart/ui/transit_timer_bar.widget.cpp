/*
 * Lets the user move the chart's moment by a chosen number of units, and reset, save or edit it.
 * TTransitTimerBar stacks THoroscopeInfoBar over TTimeControl in a frame that slides up from the
 * bottom edge. Steps and resets change the stepper first, then applyTimerMoment copies its moment
 * to the chart. The stepper's changed signal in turn refreshes the texts, the unit labels and the
 * size of the bar.
 */
#include "features/chart/ui/transit_timer_bar.widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "uikit/navigator/navigator.notifier.h"
#include "core/errors/error.service.h"
#include "core/locale/localization.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "features/chart/ui/chart.icons.h"
#include "features/chart/ui/chart_page.strings.h"
#include "features/chart/ui/chart_page_links.h"
#include "features/horoscopes/horoscopes.h"
#include "uikit/design/design_context.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/gesture_detector.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "astro/dates/date_time.extension.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"

namespace {

// The order of the units in the dropdown. An item carries int(unit) as its value, which is cast
// back to TTimerUnit when chosen.
const QList<TTimerUnit> kTimerBarUnits{TTimerUnit::minute, TTimerUnit::hour,  TTimerUnit::day,
                                       TTimerUnit::week,   TTimerUnit::month, TTimerUnit::year};

// Disabled buttons draw their icon in the disabled colour and do nothing.
void timerBarSetEnabled(TIconButton* button, bool enabled) {
  button->setEnabled(enabled);
  // The flag is captured by value, so the colour function has to be replaced whenever the state
  // changes.
  button->setColorOf([enabled](const QWidget* widget) {
    return enabled ? TDesignContext::theme(widget).colorScheme.onSurfaceVariant : TWidgetTheme::disabledColor(widget);
  });
  button->update();
}

}  // namespace

// Reads the moment the stepper holds now, so call it after the stepper has been stepped or reset.
// With a transit chart shown the transit time moves and the natal horoscope is left alone.
void applyTimerMoment(TTimerNotifier& stepper, ChartNotifier& chart) {
  if (chart.isTransitChartShown())
    chart.setTransitTime(stepper.state().dateTime);
  else
    chart.setHoroscopeTime(stepper.state().dateTime);
}

// Brings an edited horoscope into the chart and then moves the stepper to it. The stepper may be
// null or be destroyed in the meantime; the chart still takes the edit.
void applyTimerEdit(ChartNotifier& chart, TTimerNotifier* stepper, const THoroscope& edited) {
  QPointer<TTimerNotifier> timer(stepper);
  // Holds its own copy of the horoscope, because for a non-transit edit it runs as a continuation,
  // possibly after this function has returned and the reference has gone.
  const auto moveStepper = [timer, edited] {
    if (!timer) return;
    const TAstroDateTime& moment = edited.timeStamp();
    timer->setDate(moment);
    timer->setTime(QTime(moment.hour(), moment.minute(), moment.second()));
    timer->setLocation(edited.location(), horoscopeLongitude(edited));
    timer->setTimezone(edited.timezone());
  };
  // The transit branch hands over its values in a direct call, so the stepper can follow on the
  // next line without a continuation.
  if (edited.horoscopeType() == THoroscopeType::transit) {
    chart.setTransitHoroscope(edited.location(), edited.locationUnknown(), edited.timeStamp(), edited.timeUnknown(),
                              edited.timezone(), edited.latitude(), edited.longitude());
    moveStepper();
    return;
  }
  // After the chart has taken the horoscope, which hands it to its stepper first.
  continueWhileAlive(chart.setData({.horoscope = edited, .reCalculate = true}), &chart, moveStepper);
}

// Does nothing when the chart has no horoscope for the timer. The page works on a copy, and its
// changes come back through the timerEdit callback.
void openTimerEditPage(ChartNotifier& chart, TTimerNotifier& stepper, NavigatorNotifier& navigator,
                       HoroscopeNotifier* horoscopes) {
  std::optional<THoroscope> horoscope = chart.timerHoroscope();
  if (!horoscope) return;
  // An event is shown under its full name; this changes the local copy and not the chart's
  // horoscope.
  if (horoscope->horoscopeType() == THoroscopeType::event) horoscope = horoscope->copyWith({.name = horoscope->getFullName()});
  // The page builder and the edit callback can run long after this call, so they hold guarded
  // pointers, which turn null when their object is destroyed, instead of the references.
  QPointer<ChartNotifier> chartHolder(&chart);
  QPointer<TTimerNotifier> timer(&stepper);
  QPointer<NavigatorNotifier> panels(&navigator);
  QPointer<HoroscopeNotifier> list(horoscopes);
  navigator.pushOrReplace(std::make_shared<const TNavigatorPage>(
      [edited = *horoscope, chartHolder, timer, panels, list](QWidget* context) -> QWidget* {
        THoroscopePageDependencies dependencies;
        dependencies.timerEdit = [chartHolder, timer](const THoroscope& changed) {
          // Without a chart the edit is dropped. The timer needs no check here, since
          // applyTimerEdit accepts a null one.
          if (chartHolder) applyTimerEdit(*chartHolder, timer, changed);
        };
        return new TEditHoroscopePage(list, edited, panels, dependencies, context);
      },
      routeNameOf<TEditHoroscopeRoute>()));
}

// The chart in the dependencies has to be set already: it is connected to here and dereferenced by
// refresh, which the constructor calls at its end. onClose must hold a callable, as the close
// button calls it unchecked.
THoroscopeInfoBar::THoroscopeInfoBar(TTimerNotifier& stepper, std::function<void()> onClose,
                                     TTimerBarDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_stepper(&stepper),
      m_dependencies(dependencies),
      m_reset(new TIconButton(TChartIcons::restore(), {}, 24, 8)),
      m_save(new TIconButton(TChartIcons::save(), {}, 24, 8)),
      m_moment(new TText(TTranslatable(), TText::role(&TTextTheme::bodyMedium))),
      m_place(new TText(TTranslatable(), TText::role(&TTextTheme::bodySmall))) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Counts the 40-pixel buttons left of the texts: reset and save, plus the edit button if one is
  // provided.
  int buttons = 2;
  if (const auto& editButton = TChartPageLinks::instance().editHoroscopeButton) {
    QWidget* edit = editButton(this, stepper);
    edit->setFixedWidth(40);
    row->addWidget(edit);
    ++buttons;
  }
  for (TIconButton* button : {m_reset, m_save}) {
    button->setFixedWidth(40);
    row->addWidget(button);
  }
  row->addSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  // Where the bar is too narrow for the whole moment, its offset goes to a line of its own.
  m_moment->setWordWrap(true);
  m_moment->setMaximumLines(2);
  m_place->setMaximumLines(1);
  texts->addWidget(m_moment);
  texts->addWidget(m_place);
  row->addLayout(texts, 1);
  auto* close = new TIconButton(TChartIcons::close(), {}, 24, 8);
  row->addWidget(close);
  // The width taken by everything but the texts, used by oneLineWidth. With an edit button it is 3
  // * 40 + 8 = 128 plus the close button. The 40 and the 8 have to match the fixed widths and the
  // spacing set above.
  m_besideTexts = buttons * 40 + 8 + close->sizeHint().width();

  connect(m_reset, &QAbstractButton::clicked, this, [this] {
    if (!m_resetEnabled || !m_stepper) return;
    // The stepper is reset before its moment is applied; the other way round the chart would
    // receive the moment being discarded.
    m_stepper->reset();
    applyTimerMoment(*m_stepper, *m_dependencies.chart);
  });
  connect(m_save, &QAbstractButton::clicked, this, [this] {
    if (m_saveEnabled) save();
  });
  connect(close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
  connect(&stepper, &TNotifierBase::changed, this, &THoroscopeInfoBar::refresh);
  // Save compares the shown horoscope with the kept one, which can change without the stepper's state.
  connect(&stepper, &TTimerNotifier::keptHoroscopeChanged, this, &THoroscopeInfoBar::refresh);
  // Whether reset and save are available depends on the chart too: on its kind, on a transit being
  // shown and on its horoscope for the timer.
  connect(m_dependencies.chart, &TNotifierBase::changed, this, &THoroscopeInfoBar::refresh);
  // The moment is written in the language of the day.
  connect(&TLocalization::instance(), &TLocalization::localeChanged, this, &THoroscopeInfoBar::refresh);
  refresh();
}

QString THoroscopeInfoBar::momentLine(const TTimerState& state) {
  // The offset its chart is cast with (before standard time the place's own mean time). The line breaks only
  // between the time and the offset: each keeps its blanks.
  QStringList parts = chartDateTimeText(state.chartInput()).split(QStringLiteral("  "));
  // The text "a b  c" gives the parts "a b" and "c". The blank inside the first becomes a no-break
  // space, while the two ordinary blanks put back between the parts remain as the place to wrap.
  for (QString& part : parts) part.replace(QLatin1Char(' '), QChar(0x00A0));
  return parts.join(QStringLiteral("  "));
}

// The width at which neither the moment nor the place has to wrap or be cut;
// TTransitTimerBar::cardWidth widens the desktop card to it.
int THoroscopeInfoBar::oneLineWidth() const {
  return m_besideTexts + std::max(m_moment->naturalWidth(), m_place->naturalWidth());
}

// Brings texts, colour and buttons in line with the stepper and the chart. The two enabled flags
// are kept as members because the click handlers test them as well.
void THoroscopeInfoBar::refresh() {
  if (!m_stepper) return;
  ChartNotifier& chart = *m_dependencies.chart;
  const TTimerState& state = m_stepper->state();
  m_moment->setTranslatable(asTranslatable(momentLine(state)));
  const bool modified = state.isModified;
  m_moment->setColorOf([modified](const TThemeData& theme) {
    return modified ? QColor(Qt::red) : theme.colorScheme.onSurface;
  });
  m_place->setTranslatable(state.location.isEmpty() ? TTranslatable(TChartPageStrings::unknown_location)
                                                    : asTranslatable(state.location));

  // Reset is offered for an unmodified moment too when a transit or a clock chart is shown.
  m_resetEnabled = state.isModified || chart.isTransitChartShown() || chart.isClockChart();
  const std::optional<THoroscope> timerHoroscope = chart.timerHoroscope();
  const std::optional<THoroscope>& kept = m_stepper->keptHoroscope();
  if (!timerHoroscope) {
    m_saveEnabled = false;
  } else if (timerHoroscope->horoscopeType() == THoroscopeType::natal) {
    // A natal horoscope equal to the kept one leaves nothing to save. With none kept the button
    // stays enabled, and save() reports it if there is nothing to store to.
    m_saveEnabled = !kept || !(*timerHoroscope == *kept);
  } else {
    // A non-natal moment is kept as a new horoscope on the add page, once the horoscope forms are there.
    m_saveEnabled = bool(TChartPageLinks::instance().addHoroscopePage);
  }
  timerBarSetEnabled(m_reset, m_resetEnabled);
  timerBarSetEnabled(m_save, m_saveEnabled);
}

// A natal horoscope is updated in the list; another kind is handed to the add page as a natal
// copy, and this function does not store it.
void THoroscopeInfoBar::save() {
  ChartNotifier& chart = *m_dependencies.chart;
  std::optional<THoroscope> h = chart.timerHoroscope();
  if (!h || !m_stepper) return;
  const std::optional<THoroscope> kept = m_stepper->keptHoroscope();
  // Comes before natalCopy is made, so that an event's full name is carried into the natal copy.
  if (h->horoscopeType() == THoroscopeType::event) h = h->copyWith({.name = h->getFullName()});
  const THoroscope natalCopy = h->copyWith({.horoscopeType = THoroscopeType::natal});

  if (h->horoscopeType() == THoroscopeType::natal) {
    // The stepper decides which horoscope the moment belongs to. An empty result ends the save
    // before the stepper or the list is touched.
    const std::optional<THoroscope> target = m_stepper->horoscopeToSave(*h);
    if (!target) {
      // Nothing is stored: say so, and leave the moment marked as changed.
      logger().ui().e(kept ? QStringLiteral("The time bar holds another horoscope's moment; nothing is saved")
                           : QStringLiteral("No stored horoscope is kept to save the time to"));
      (m_dependencies.errors ? *m_dependencies.errors : msgService()).sendWarning(TChartPageStrings::nothing_saved);
      return;
    }
    // The stepper and the list receive the same target, so the horoscope kept for comparison
    // agrees with the updated one.
    m_stepper->setHoroscope(*target);
    providedOr(m_dependencies.horoscopes, horoscopeProvider).updateHoroscope(*target);
    return;
  }
  // The stepper takes the horoscope in its own type, while the add page below gets the natal copy.
  m_stepper->setHoroscope(*h);
  if (TChartPageLinks::instance().addHoroscopePage)
    m_dependencies.navigator->pushOrReplace(std::make_shared<const TNavigatorPage>(
        [natalCopy](QWidget* context) { return TChartPageLinks::instance().addHoroscopePage(context, natalCopy); },
        routeNameOf<TAddHoroscopeRoute>()));
}

TTimeControl::TTimeControl(TTimerNotifier& stepper, ChartNotifier& chart, QWidget* parent)
    : QWidget(parent),
      m_stepper(&stepper),
      m_chart(&chart),
      m_number(new QLineEdit),
      m_back(new TIconButton(TChartIcons::remove(), {}, 24, 8)),
      m_forward(new TIconButton(TChartIcons::add(), {}, 24, 8)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  m_number->setFixedWidth(40);
  m_number->setAlignment(Qt::AlignCenter);
  m_number->setMaxLength(3);
  // Accepts up to three digits and also an empty field, so that the user can clear the number
  // before typing another.
  m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_number));
  m_number->setInputMethodHints(Qt::ImhDigitsOnly);
  m_number->setText(stepper.numUnitsController().text());
  // The colours are written into the style sheet as text and would not follow a change of theme by
  // themselves, so the sheet is composed in a callback.
  TWidgetTheme::watch(m_number, [this] {
    const TColorScheme& scheme = TWidgetTheme::scheme(m_number);
    m_number->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; "
                                           "border-bottom: 1px solid %2; padding: 4px 0; }")
                                .arg(TWidgetTheme::css(scheme.onSurface), TWidgetTheme::css(scheme.outline)));
  });
  // textEdited reports typing but not setText, so the stepper's own rewriting of the field does
  // not come back here as input.
  connect(m_number, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!m_stepper) return;
    m_stepper->numUnitsController().setText(text);
    m_stepper->setNumUnits(text);
  });
  // The stepper rewrites the count after each step ("007" becomes "7", an empty field "1").
  connect(&stepper.numUnitsController(), &TTextController::textChanged, this, [this](const QString& text) {
    // The comparison matters while typing: the controller echoes the text just entered, and
    // setting it again would move the cursor to the end.
    if (m_number->text() != text) m_number->setText(text);
  });
  row->addWidget(m_number);
  row->addSpacing(10);
  // The first call appends the dropdown to the row, so it has to stand here, between the number
  // and the stretch. Called later, it would put the dropdown after the buttons.
  refreshUnits();
  row->addStretch(1);
  row->addWidget(new TGestureDetector(m_back, [this] { stepBack(); }));
  row->addSpacing(4);
  row->addWidget(new TGestureDetector(m_forward, [this] { stepForward(); }));

  connect(m_back, &QAbstractButton::clicked, this, &TTimeControl::stepBack);
  connect(m_forward, &QAbstractButton::clicked, this, &TTimeControl::stepForward);
  connect(&stepper, &TNotifierBase::changed, this, &TTimeControl::refreshUnits);
}

// Rebuilds the dropdown when the labels change between singular and plural, and otherwise just
// selects the unit. A count going from 1 to 2 rebuilds it, from 2 to 3 does not; 0 counts as
// plural.
void TTimeControl::refreshUnits() {
  if (!m_stepper) return;
  const TTimerState& state = m_stepper->state();
  const int form = state.numUnits == 1 ? 1 : 2;
  if (m_unit && m_unitsShownFor == form) {
    m_unit->setValue(int(state.unit));
    return;
  }
  // The labels follow the count: singular for 1, plural otherwise.
  QList<TDropdownItem> items;
  for (TTimerUnit unit : kTimerBarUnits) items.append({int(unit), timerUnitText(unit, form)});
  auto* dropdown = new TDropdownButton({.items = items,
                                        .value = int(state.unit),
                                        .onChanged = [this](const QVariant& value) {
                                          if (m_stepper) m_stepper->setSelectedUnit(TTimerUnit(value.toInt()));
                                        }});
  auto* row = static_cast<QHBoxLayout*>(layout());
  if (m_unit) {
    // Replacing keeps the dropdown's position in the row. Deleting the returned layout item does
    // not delete the widget it held.
    delete row->replaceWidget(m_unit, dropdown);  // the layout hands the old item back to us
    // Deferred, because the refresh may have been set off by the old dropdown's own handler, which
    // must be able to return first.
    m_unit->deleteLater();
  } else {
    row->addWidget(dropdown);
  }
  m_unit = dropdown;
  m_unitsShownFor = form;
}

// Steps the stepper, then copies its moment to the chart. If either is gone nothing moves, so the
// stepper does not run ahead of a missing chart.
void TTimeControl::stepForward() {
  if (!m_stepper || !m_chart) return;
  m_stepper->increment();
  applyTimerMoment(*m_stepper, *m_chart);
}

void TTimeControl::stepBack() {
  if (!m_stepper || !m_chart) return;
  m_stepper->decrement();
  applyTimerMoment(*m_stepper, *m_chart);
}

namespace {

// The bar's body on the screen's background: a shadowed card on the desktop, a full-width strip elsewhere.
class TTimerBarFrame : public QWidget {
 public:
  TTimerBarFrame(bool isDesktop, QWidget* parent) : QWidget(parent), m_isDesktop(isDesktop) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TThemeData& theme = TDesignContext::theme(this);
    // Leaves 6 pixels on all four sides for the shadow: a frame of 100 by 50 holds a card of 88 by
    // 38. The strip ignores this and fills the whole frame.
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    if (m_isDesktop) {
      TWidgetTheme::paintShadow(painter, card, 12, 4, theme.colorScheme.shadow);
      QPainterPath shape;
      shape.addRoundedRect(card, 12, 12);
      painter.fillPath(shape, theme.scaffoldBackgroundColor);
    } else {
      painter.fillRect(rect(), theme.scaffoldBackgroundColor);
    }
  }

 public:
  // Shared with TTransitTimerBar, which uses it as the desktop margin around the contents and adds
  // it twice to the card's width. This keeps the contents inside the painted card.
  static constexpr int kShadow = 6;

 private:
  bool m_isDesktop;
};

}  // namespace

TTransitTimerBar::TTransitTimerBar(TTimerNotifier& stepper, TTimerBarDependencies dependencies, bool isDesktop,
                                   QWidget* parent)
    : QWidget(parent), m_dependencies(dependencies), m_isDesktop(isDesktop) {
  // Both dependencies are filled in before the child widgets are built: the info bar copies them
  // in its constructor and uses the chart there.
  m_dependencies.chart = &providedOr(m_dependencies.chart, chartProvider);
  m_dependencies.navigator = &providedOr(m_dependencies.navigator, navigatorProvider);

  m_frame = new TTimerBarFrame(isDesktop, this);
  auto* column = new QVBoxLayout(m_frame);
  const int inset = isDesktop ? TTimerBarFrame::kShadow : 0;
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(0);
  m_infoBar = new THoroscopeInfoBar(stepper, [this] { close(); }, m_dependencies);
  column->addWidget(m_infoBar);
  column->addSpacing(10);
  m_timeControl = new TTimeControl(stepper, *m_dependencies.chart);
  auto* padded = new QHBoxLayout;
  padded->setContentsMargins(8, 0, 8, 0);
  padded->addWidget(m_timeControl);
  column->addLayout(padded);
  column->addSpacing(10);

  m_controller = new QVariantAnimation(this);
  m_controller->setDuration(kAnimationMs);
  m_controller->setEasingCurve(QEasingCurve::OutCubic);
  // The value is the share of the slide still to go: 1 puts the frame below the bottom edge, 0 at
  // its place. Closing runs the same animation backward.
  m_controller->setStartValue(1.0);
  m_controller->setEndValue(0.0);
  connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_offset = value.toDouble();
    place();
  });
  m_controller->start();  // slides up into place

  // A new moment or language may need another width (the desktop card) or another line (the strip).
  connect(&stepper, &TNotifierBase::changed, this, &TTransitTimerBar::fit);
  connect(&TLocalization::instance(), &TLocalization::localeChanged, this, &TTransitTimerBar::fit);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The moment can wrap to a second line, so the height depends on the width and a parent layout
  // has to ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Slides the bar out and toggles the timer once that has ended. During the opening slide, the
// change of direction turns the motion round from where it is, and start() has no effect on the
// running animation.
void TTransitTimerBar::close() {
  m_controller->setDirection(QAbstractAnimation::Backward);
  // Connected here and not in the constructor, because the opening slide emits finished as well
  // and would toggle the timer at once.
  connect(m_controller, &QAbstractAnimation::finished, this, [this] {
    if (m_dependencies.chart) m_dependencies.chart->toggleTimer();
  }, Qt::SingleShotConnection);
  m_controller->start();
}

int TTransitTimerBar::cardWidth(int available) const {
  if (!m_isDesktop) return available;
  // The card of the design's width, wider where the moment would not fit on one line.
  const int wanted = std::max(400, m_infoBar->oneLineWidth()) + 2 * TTimerBarFrame::kShadow;
  // Leaves 8 pixels free on either side. With texts needing 350 the wanted width is 400 + 12 =
  // 412: 800 available gives 412, 420 gives 404, and less than 16 gives 0 instead of a negative
  // width.
  return std::max(0, std::min(wanted, available - 16));
}

// The frame's layout reports a height for a width when something in it wraps; otherwise the plain
// size hint is the height.
int TTransitTimerBar::bodyHeight(int cardWidth) const {
  return m_frame->hasHeightForWidth() ? m_frame->heightForWidth(cardWidth) : m_frame->sizeHint().height();
}

QSize TTransitTimerBar::sizeHint() const {
  // The strip measures its height at its present width, since that decides whether the moment
  // wraps. Before the first layout the width may be 0, and the frame's own hint stands in.
  if (!m_isDesktop) return {m_frame->sizeHint().width(), bodyHeight(width() > 0 ? width() : m_frame->sizeHint().width())};
  // An unlimited available width yields the card's wanted width without clamping; the 16 added
  // below is the margin that cardWidth subtracts again.
  const int card = cardWidth(QWIDGETSIZE_MAX);
  return {card + 16, bodyHeight(card) + 16};
}

int TTransitTimerBar::heightForWidth(int width) const {
  return m_isDesktop ? bodyHeight(cardWidth(width)) + 16 : bodyHeight(width);
}

// Called when the texts may have changed size. The parent layout is asked again if the hint
// differs from the last one; without that comparison each layout request would lead to another,
// although nothing had changed.
void TTransitTimerBar::fit() {
  if (const QSize hint = sizeHint(); hint != m_fittedHint) {
    m_fittedHint = hint;
    updateGeometry();
  }
  // Runs even with an unchanged hint, because the frame's height at the width it really has may
  // still differ.
  place();
}

bool TTransitTimerBar::event(QEvent* event) {
  // The card's texts were laid out anew (their heights are known only now, after a change of text or
  // language): measure the card again.
  if (event->type() == QEvent::LayoutRequest) fit();
  return QWidget::event(event);
}

void TTransitTimerBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// The frame is in no layout, so its geometry is set here on a resize, on an animation step and on
// a fit. The desktop card sits 8 pixels from the right and bottom edges, the strip spans the full
// width at the bottom.
void TTransitTimerBar::place() {
  const int w = cardWidth(width());
  const int body = bodyHeight(w);
  QRect target;
  if (m_isDesktop) target = QRect(width() - 8 - w, height() - 8 - body, w, body);
  else target = QRect(0, height() - body, width(), body);
  // The body's height plus the 8-pixel margin is just enough to hide the card. In a bar 116 high a
  // body of 100 starts at 8; an offset of 1 moves it down 108 to 116, the bottom edge, and 0.5
  // moves it 54.
  target.translate(0, int(m_offset * (body + 8)));
  m_frame->setGeometry(target);
}
