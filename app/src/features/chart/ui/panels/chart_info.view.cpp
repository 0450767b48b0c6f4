/*
 * Builds the information page as a column of cards: picture, name and signs, the chart's time and
 * place, optional cards for transits and notes, and the actions. TChartInfoView resolves its
 * dependencies once, then discards the page and builds a new one on each change of the chart
 * notifier, so most parts simply take their data in the constructor. The action tiles differ:
 * their handlers ask the notifier for the horoscope at the moment of the click, then open a page
 * or ask before deleting.
 */
#include "features/chart/ui/panels/chart_info.view.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "features/chart/ui/chart.icons.h"
#include "features/chart/ui/chart_page_links.h"
#include "features/chart/ui/panels/chart_info.strings.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "features/events/events.h"
#include "features/horoscopes/horoscopes.h"
#include "astro/settings/current_settings.h"
#include "uikit/design/design_context.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/circle_icon.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/interactive_button.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "core/utils/async.h"
#include "astro/dates/date_time.extension.h"
#include "astro/format/position_format.h"

namespace {

// An icon and a title on one clickable line.
class TChartInfoTile : public TInteractiveButton {
 public:
  // A destructive tile takes the theme's error colour for icon and title; otherwise only the icon
  // is given a colour here.
  TChartInfoTile(const TIcon& icon, TTranslatable title, bool destructive, std::function<void()> onTap)
      : m_title(new TText(std::move(title), TText::role(&TTextTheme::bodyLarge))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    // The cast requires that build() returns a TIconWidget for every icon passed in, since
    // setColor() is called on the result.
    auto* shown = static_cast<TIconWidget*>(icon.build(std::nullopt, 24));
    // Colouring inside watch() repeats it on a theme change, so the icon does not keep the old
    // scheme's colour.
    TWidgetTheme::watch(shown, [shown, destructive] {
      const TColorScheme& scheme = TWidgetTheme::scheme(shown);
      shown->setColor(destructive ? scheme.error : scheme.onSurfaceVariant);
    });
    row->addWidget(shown);
    if (destructive) m_title->setColorOf([](const TThemeData& theme) { return theme.colorScheme.error; });
    row->addWidget(m_title, 1);
    setCursor(Qt::PointingHandCursor);
    // The tile is the context object too, so the handler is disconnected and released together
    // with it.
    connect(this, &QAbstractButton::clicked, this, std::move(onTap));
  }
  QString title() const { return m_title->text(); }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPainterPath shape;
    // The state layer covers the whole rectangle, margins included. Icon and title are child
    // widgets and paint themselves on top of it.
    shape.addRect(rect());
    TWidgetTheme::paintStateLayer(painter, shape, TDesignContext::theme(this).colorScheme.onSurface, interaction());
  }

 private:
  TText* m_title;
};

// A clickable line drawn only by its children.
class TChartInfoPlainButton : public TInteractiveButton {
 public:
  // Before a layout is installed the hint is an invalid size, which Qt reads as no preference.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// An icon, 12, then texts 2 apart.
QWidget* chartInfoRow(const TIcon& icon, const QList<QWidget*>& texts) {
  // The row has no parent yet, and the texts become its children once its layouts take them in.
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  // Aligned to the top so that the icon stays beside the first text when several are stacked or
  // one wraps.
  line->addWidget(icon.build(std::nullopt, 24), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  for (QWidget* text : texts) column->addWidget(text);
  line->addLayout(column, 1);
  return row;
}

TText* chartInfoText(const TTranslatable& text) {
  auto* label = new TText(text, TText::role(&TTextTheme::bodyLarge));
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The horoscope's type picks the picture, and each branch sets it before the layout takes it. The
// chart data matters only for a natal horoscope, whose picture is the sun's sign.
TChartInfoAvatar::TChartInfoAvatar(const THoroscope& horoscope, const TChartData& mainChartData, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* picture = nullptr;
  switch (horoscope.horoscopeType()) {
    case THoroscopeType::natal: {
      // getSign() can return null; the initials in a circle then stand in for the sign's symbol.
      if (const TSign* sign = TPlanet::sun().getSign(mainChartData)) {
        const THoroscopeTheme theme = TImage::currentChartTheme();
        picture = new TImage(sign->getSymbolPicturePath(theme), TSymbolSourceType::asset, 120, 120, sign->getColor(theme));
      } else {
        auto* initials = new TText(asTranslatable(horoscopeInitials(horoscope)), TText::role(&TTextTheme::headlineMedium));
        initials->setAlignment(Qt::AlignCenter);
        picture = new TCircleIcon(std::nullopt, initials, 48, 120, TDesignContext::theme(this).scaffoldBackgroundColor,
                                  TDesignContext::theme(this).colorScheme.onSurface, 3);
      }
      break;
    }
    case THoroscopeType::clock:
      picture = new TIconWidget(TIcon::asset(QStringLiteral("assets/icons/astro_clock/astro_clock_image.png")), std::nullopt, 120);
      break;
    case THoroscopeType::event:
      // Leaving the switch happens only inside this test, so an event type without event data runs
      // on into the default branch.
      if (eventOf(horoscope)) {
        picture = new TEventListTileAvatar(horoscope, 150, false, this);
        break;
      }
      [[fallthrough]];  // an event horoscope without its event gets the transit's circle
    default: {
      auto* name = new TText(chartHoroscopeName(horoscope), TText::role(&TTextTheme::titleMedium));
      name->setAlignment(Qt::AlignCenter);
      name->setWordWrap(true);
      picture = new TCircleIcon(std::nullopt, name, 24, 120, TDesignContext::theme(this).colorScheme.primaryContainer,
                                TDesignContext::theme(this).colorScheme.onPrimaryContainer, 0);
      break;
    }
  }
  layout->addWidget(picture, 0, Qt::AlignHCenter);
}

// Shows sun, ascendant and moon in this order, each as its sign's symbol over the factor's name.
TChartInfoSigns::TChartInfoSigns(const TChartData& mainChartData, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  for (const TFactor* factor : QList<const TFactor*>{&TPlanet::sun(), &TAxisPoint::ascendant(), &TPlanet::moon()}) {
    const TSign* sign = factor->getSign(mainChartData);
    // A factor without a sign adds neither a column nor a stretch, so the remaining ones still
    // spread evenly: two entries sit between three equal stretches.
    if (!sign) continue;
    auto* entry = new QVBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(TImage::symbolicObject(this, *sign, 32), 0, Qt::AlignHCenter);
    auto* name = new TText(factor->name(), TText::role(&TTextTheme::bodyMedium));
    name->setAlignment(Qt::AlignCenter);
    entry->addWidget(name);
    row->addLayout(entry);
    row->addStretch(1);
  }
}

TChartInfoHoroscopeInfo::TChartInfoHoroscopeInfo(const THoroscope& horoscope,
                                                 const std::optional<TTranslatable>& housesNote, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Copied because the formatter below captures it by value. The horoscope is only a reference
  // here and may be gone when the text is formatted again for another language.
  const TAstroDateTime moment = horoscope.timeStamp();
  column->addWidget(chartInfoRow(TChartIcons::calendar(), {chartInfoText(localizedText([moment](const QLocale& locale) {
                                   return TDateTimeExtension::toLocalizedAstroDisplayString(moment, locale);
                                 }))}));
  // The chart input is likewise captured as a copy made now, not read from the horoscope later.
  column->addWidget(chartInfoRow(TChartIcons::clock(), {chartInfoText(localizedText([input = horoscope.chartInput()](
                                                                                       const QLocale& locale) {
                                   return chartTimeText(input, locale);
                                 }))}));
  // An unknown location drops the entire row, the time zone included, since place, coordinates and
  // zone share one icon.
  if (!horoscope.locationUnknown()) {
    auto* coordinates = new QWidget;
    auto* pair = new QHBoxLayout(coordinates);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(16);
    // Latitude comes first. The same flag picks the value and tells the formatter which of the two
    // it is writing.
    for (const bool isLatitude : {true, false})
      pair->addWidget(chartInfoText(localizedText(
          [value = isLatitude ? horoscope.latitude() : horoscope.longitude(), isLatitude](const QLocale& locale) {
            return latLngDecimalToDMS(value, isLatitude, locale);
          })));
    pair->addStretch(1);
    column->addWidget(chartInfoRow(TChartIcons::place(), {chartInfoText(asTranslatable(horoscope.location())), coordinates,
                                                          chartInfoText(asTranslatable(horoscope.timezone()))}));
  }
  // Given only where the houses need explaining; the transit card passes no note and gets no such
  // row.
  if (housesNote) {
    auto* note = new TText(*housesNote, TText::role(&TTextTheme::bodyLarge));
    note->setObjectName(QStringLiteral("TChartInfoHousesNote"));
    note->setWordWrap(true);
    column->addWidget(chartInfoRow(TChartIcons::house(), {note}));
  }
}

// Short notes are shown whole and have no toggle. Longer ones start out shortened, with a line
// below that switches between both forms.
TChartInfoNotes::TChartInfoNotes(const QString& notes, QWidget* parent)
    : QWidget(parent), m_notes(notes), m_text(new TText(asTranslatable(notes), TText::role(&TTextTheme::bodyMedium))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(m_text);
  // Returning here leaves m_toggleText unset, which is what toggle() checks before doing anything.
  if (!notesExpandable(notes)) {
    m_text->setObjectName(QStringLiteral("TChartInfoNotesCollapsed"));
    return;
  }
  // Set once, this name tells that the notes can be expanded; it does not follow m_expanded and
  // also stands while the text is shortened.
  m_text->setObjectName(QStringLiteral("TChartInfoNotesExpanded"));
  auto* toggle = new TChartInfoPlainButton;
  toggle->setCursor(Qt::PointingHandCursor);
  auto* line = new QHBoxLayout(toggle);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  m_toggleText = new TText(TChartInfoStrings::show_more, [](const TThemeData& theme) {
    return theme.textTheme.bodySmall.copyWith(std::nullopt, std::nullopt, 500);
  }, TText::primary());
  line->addWidget(new QWidget);  // the icon's place, filled by apply()
  line->addWidget(m_toggleText);
  line->addStretch(1);
  connect(toggle, &QAbstractButton::clicked, this, &TChartInfoNotes::toggle);
  column->addWidget(toggle);
  // Has to come last: apply() replaces the first item of the line and reaches the line through the
  // toggle text's parent, so both must already be in place.
  apply();
}

void TChartInfoNotes::toggle() {
  if (!m_toggleText) return;
  m_expanded = !m_expanded;
  apply();
}

QString TChartInfoNotes::shownText() const { return m_text->text(); }

// Brings text, label and arrow in line with m_expanded. It is used for the first display as well
// as after each toggle, so the three cannot drift apart.
void TChartInfoNotes::apply() {
  m_text->setTranslatable(asTranslatable(m_expanded ? m_notes : truncatedNotes(m_notes)));
  m_toggleText->setTranslatable(m_expanded ? TChartInfoStrings::show_less : TChartInfoStrings::show_more);
  // The toggle text's parent is the button, whose layout the constructor made a QHBoxLayout. The
  // cast depends on that structure.
  auto* line = static_cast<QHBoxLayout*>(m_toggleText->parentWidget()->layout());
  // Item 0 must be the icon or its placeholder. takeAt() gives up the item but not the widget, so
  // both are deleted before the new arrow goes into the same place.
  QLayoutItem* old = line->takeAt(0);
  delete old->widget();
  delete old;
  const QColor primary = TDesignContext::theme(this).colorScheme.primary;
  line->insertWidget(0, (m_expanded ? TChartIcons::arrowUp() : TChartIcons::arrowDown()).build(primary, 16));
}

// The dependencies must already be resolved, because the chart is used at once without a null
// test; TChartInfoView sees to that. Which tiles appear is decided here and does not change later,
// so another horoscope needs a new widget.
TChartInfoActions::TChartInfoActions(TChartInfoDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(dependencies) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ChartNotifier* chart = m_dependencies.chart;
  const std::optional<THoroscope> horoscope = chart->horoscope();
  // Without a horoscope the widget stays empty.
  if (!horoscope) return;
  const bool natal = horoscope->horoscopeType() == THoroscopeType::natal;
  const TChartPageLinks& links = TChartPageLinks::instance();
  NavigatorNotifier* navigator = m_dependencies.navigator;

  // Natal horoscopes can be edited and deleted, others saved as a natal copy. Edit, save and share
  // also need their page to be set in TChartPageLinks, or the tile is left out.
  if (natal && links.editHoroscopePage) {
    column->addWidget(new TChartInfoTile(TChartIcons::edit(), TGeneralStrings::edit, false, [chart, navigator] {
      navigator->push(std::make_shared<const TNavigatorPage>(
          [chart](QWidget* context) -> QWidget* {
            // Asked for again when the page is built, as the chart may have changed since the tile
            // was made. The builder has to return a widget, so without a horoscope it gives an
            // empty one.
            const std::optional<THoroscope> shown = chart->horoscope();
            return shown ? TChartPageLinks::instance().editHoroscopePage(context, *shown) : new QWidget(context);
          },
          routeNameOf<TEditHoroscopeRoute>()));
    }));
  }
  if (!natal && links.addHoroscopePage) {
    column->addWidget(new TChartInfoTile(TChartIcons::save(), TChartInfoStrings::save_as_horoscope, false,
                                         [chart, navigator] {
      std::optional<THoroscope> shown = chart->horoscope();
      if (!shown) return;
      THoroscopeChanges changes{.horoscopeType = THoroscopeType::natal};
      // Only an event hands its full name to the copy; for the other types this code sets no name.
      if (shown->horoscopeType() == THoroscopeType::event) changes.name = shown->getFullName();
      // The page captures this copy by value, so later changes of the chart do not reach the
      // horoscope about to be saved.
      const THoroscope natalCopy = shown->copyWith(changes);
      navigator->pushOrReplace(std::make_shared<const TNavigatorPage>(
          [natalCopy](QWidget* context) { return TChartPageLinks::instance().addHoroscopePage(context, natalCopy); },
          routeNameOf<TAddHoroscopeRoute>()));
    }));
  }
  if (links.shareExportPage) {
    column->addWidget(new TChartInfoTile(TChartIcons::share(), TGeneralStrings::share_export, false, [chart, navigator] {
      const std::optional<THoroscope> shown = chart->horoscope();
      if (!shown) return;
      // A transit horoscope goes along only while the transit chart is shown; otherwise the page
      // gets an empty optional.
      const std::optional<THoroscope> transit =
          chart->isTransitChartShown() ? chart->transitHoroscope() : std::optional<THoroscope>();
      // The page takes a list, here with the shown horoscope as its single entry.
      const QList<THoroscope> list{*shown};
      navigator->push(std::make_shared<const TNavigatorPage>(
          [list, transit](QWidget* context) { return TChartPageLinks::instance().shareExportPage(context, list, transit); },
          QStringLiteral("share_export")));
    }));
  }
  if (natal)
    column->addWidget(new TChartInfoTile(TChartIcons::bin(), TGeneralStrings::delete_, true,
                                         [this] { onDeletePressed(); }));
}

// Reads the titles back from the child widgets, so the result reflects the tiles the constructor
// chose to add, in their current wording.
QStringList TChartInfoActions::titles() const {
  QStringList titles;
  for (const TChartInfoTile* tile : findChildren<TChartInfoTile*>()) titles << tile->title();
  return titles;
}

void TChartInfoActions::onDeletePressed() {
  ChartNotifier* chart = m_dependencies.chart;
  HoroscopeNotifier* horoscopes = m_dependencies.horoscopes;
  // Kept as a copy for the callback: the horoscope named in the question is the one deleted, even
  // if the chart shows another by the time of the answer.
  const std::optional<THoroscope> horoscope = chart->horoscope();
  if (!horoscope) return;
  // The chart closes once the row is gone, as after a deletion anywhere else.
  continueWhileAlive(TDeleteHoroscopesDialog::ask(this, horoscope->getFullName()), chart,
                     [horoscopes, horoscope](bool confirmed) {
                       if (confirmed) providedOr(horoscopes, horoscopeProvider).deleteHoroscope(*horoscope);
                     });
}

TChartInfoView::TChartInfoView(TChartInfoDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(dependencies) {
  // The resolved pointers are written back, so rebuild() can use them without null tests and
  // TChartInfoActions receives the complete set.
  m_dependencies.chart = &providedOr(m_dependencies.chart, chartProvider);
  m_dependencies.horoscopes = &providedOr(m_dependencies.horoscopes, horoscopeProvider);
  m_dependencies.navigator = &providedOr(m_dependencies.navigator, navigatorProvider);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(m_dependencies.chart, &TNotifierBase::changed, this, &TChartInfoView::rebuild);
  rebuild();
}

// Runs for each change of the notifier, whatever changed, and starts from nothing. State held in
// the page, such as expanded notes, is therefore lost with the old one.
void TChartInfoView::rebuild() {
  delete m_page;
  // Cleared at once, because the early return below would otherwise leave a dangling pointer for
  // the next delete.
  m_page = nullptr;
  ChartNotifier* chart = m_dependencies.chart;
  const TChartLoadedState* loaded = loadedChart(chart->state());
  const std::optional<THoroscope> h = chart->horoscope();
  // Both are needed: the loaded state supplies the computed chart data, the horoscope its name,
  // time and place. If either is missing, the panel stays blank.
  if (!loaded || !h) return;

  QList<QWidget*> cards;
  auto* head = new QWidget;
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(0, 0, 0, 0);
  headColumn->setSpacing(0);
  headColumn->addWidget(new TChartInfoAvatar(*h, loaded->mainChartData));
  headColumn->addSpacing(16);
  auto* name = new TText(chartHoroscopeName(*h), TText::role(&TTextTheme::headlineSmall));
  name->setObjectName(QStringLiteral("TChartInfoViewTitle"));
  name->setAlignment(Qt::AlignCenter);
  name->setWordWrap(true);
  headColumn->addWidget(name);
  // Only a natal chart gets the row of signs, with wider spacing above it.
  if (h->horoscopeType() == THoroscopeType::natal) {
    headColumn->addSpacing(24);
    headColumn->addWidget(new TChartInfoSigns(loaded->mainChartData));
  }
  cards.append(new TPageCard({.content = head}));
  // Where the chart's houses are not those of the configured system, the card says which were used.
  const THouseSystem& configured = chartViewOptions().getHouseSystem(currentHoroscopeConfiguration());
  // Stays empty when the chart uses the configured house system, and the card then has no houses
  // row.
  std::optional<TTranslatable> housesNote;
  if (housesDeviateFrom(configured, loaded->mainChartData))
    housesNote = houseSystemLine(configured, loaded->mainChartData);
  cards.append(new TPageCard({.title = TTranslatable(TChartStrings::natal_chart),
                              .content = new TChartInfoHoroscopeInfo(*h, housesNote)}));
  // Being shown is not enough; the notifier must also return a transit horoscope, or the card is
  // left out.
  if (chart->isTransitChartShown())
    if (const std::optional<THoroscope> transit = chart->transitHoroscope())
      cards.append(new TPageCard({.title = TTranslatable(TChartStrings::transits),
                                  .content = new TChartInfoHoroscopeInfo(*transit)}));
  // A description can be absent or present but empty; neither gets a card.
  if (h->description() && !h->description()->isEmpty())
    cards.append(new TPageCard({.title = TTranslatable(THoroscopesStrings::notes),
                                .content = new TChartInfoNotes(*h->description())}));
  // No padding at the sides: the tiles bring their own margins of 16, and their state layer can so
  // reach the card's edges.
  cards.append(new TPageCard({.content = new TChartInfoActions(m_dependencies), .padding = QMargins(0, 8, 0, 8)}));
  m_page = new TPageLayout({.column = new TPageCardColumn(cards)});
  layout()->addWidget(m_page);
}
