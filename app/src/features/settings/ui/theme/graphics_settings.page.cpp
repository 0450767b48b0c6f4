/*
 * Builds two theme pages: switches for parts of the chart, and chips that choose the symbol of
 * Uranus, Neptune and Pluto. Both views read the current theme from the notifier and write through
 * editHoroscopeTheme, passing a function that changes the theme it is given. The switches come
 * from a table and are set up once, in the constructor. The symbol view instead listens to the
 * notifier and rebuilds its chips, which is how the highlight moves after a click.
 */
#include "features/settings/ui/theme/graphics_settings.page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/theme/colors_settings.strings.h"
#include "features/settings/ui/theme/theme_actions.h"
#include "features/settings/ui/theme/theme_settings.strings.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"

namespace {
constexpr char32_t kGraphicsAdd = 0xe145, kGraphicsPin = 0xe0c8, kGraphicsReplay = 0xe042, kGraphicsHouse = 0xe88a,
                   kGraphicsCircle = 0xef4a;

// A switch of the chart options object: its text, icon, getter and setter.
struct TGraphicsSwitch {
  // Names a text and is not the text itself, so the table holds no wording in any language.
  TGraphicsSettingsStrings title;
  char32_t icon;
  // Plain function pointers, so the table's lambdas cannot capture anything. They ask for
  // chartViewOptions() when called, not while the table is being set up at program start.
  bool (*get)(const THoroscopeTheme&);
  void (*set)(THoroscopeTheme&, bool);
};

// The order here is the order on the page. A further switch needs just one more entry, as the view
// loops over the table.
const TGraphicsSwitch kGraphicsSwitches[] = {
    {TGraphicsSettingsStrings::axes, kGraphicsAdd,
     [](const THoroscopeTheme& t) { return chartViewOptions().getAxesVisible(t); },
     [](THoroscopeTheme& t, bool v) { chartViewOptions().setAxesVisible(t, v); }},
    {TGraphicsSettingsStrings::planet_positions, kGraphicsPin,
     [](const THoroscopeTheme& t) { return chartViewOptions().getPlanetPositionsVisible(t); },
     [](THoroscopeTheme& t, bool v) { chartViewOptions().setPlanetPositionsVisible(t, v); }},
    {TGraphicsSettingsStrings::retrogradation, kGraphicsReplay,
     [](const THoroscopeTheme& t) { return chartViewOptions().getRetrogradationVisible(t); },
     [](THoroscopeTheme& t, bool v) { chartViewOptions().setRetrogradationVisible(t, v); }},
    {TGraphicsSettingsStrings::house_numbers, kGraphicsHouse,
     [](const THoroscopeTheme& t) { return chartViewOptions().getHouseNumbersVisible(t); },
     [](THoroscopeTheme& t, bool v) { chartViewOptions().setHouseNumbersVisible(t, v); }},
    {TGraphicsSettingsStrings::inner_circle, kGraphicsCircle,
     [](const THoroscopeTheme& t) { return chartViewOptions().getInnerCircleVisible(t); },
     [](THoroscopeTheme& t, bool v) { chartViewOptions().setInnerCircleVisible(t, v); }},
};

// Fills the page with the view, without margins. Adding the view to the layout also makes it a
// child of the page.
QWidget* themeSubPage(QWidget* page, QWidget* view) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  return view;
}
}  // namespace

TGraphicsSettingsView::TGraphicsSettingsView(HoroscopeThemeNotifier* themes, QWidget* parent)
    : QWidget(parent), m_themes(providedOr(themes, horoscopeThemeProvider)), m_list(new TSettingsListView()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = TGraphicsSettingsStrings::title,
                                      .subtitle = TThemeSettingsStrings::title,
                                      .body = m_list},
                                     this));
  // Read once for the starting positions. This view does not listen to the notifier, so a change
  // made elsewhere shows when the view is next created.
  const THoroscopeTheme theme = m_themes.state().currentTheme;
  QList<QWidget*> rows;
  for (const TGraphicsSwitch& item : kGraphicsSwitches) {
    // The table lasts as long as the program, so the handler can keep this pointer. Switching off
    // the axes, for example, calls s->set(t, false), which ends in setAxesVisible(t, false).
    const TGraphicsSwitch* s = &item;
    rows << TSettingsListTile::switchButton(
        [this, s](bool value) { editHoroscopeTheme(m_themes, [s, value](THoroscopeTheme& t) { s->set(t, value); }); },
        item.title, item.get(theme), {.icon = TIcon::material(item.icon)});
  }
  m_list->addGroup(new TSettingsGroup({.children = rows}));
}

TGraphicsSettingsPage::TGraphicsSettingsPage(HoroscopeThemeNotifier* themes, QWidget* parent) : QWidget(parent) {
  themeSubPage(this, new TGraphicsSettingsView(themes, this));
}

// Whether the chip is selected is fixed at construction; a new choice needs a new chip. The watch
// callback keeps a reference to object, which must therefore outlive the chip.
TSymbolChip::TSymbolChip(const TSymbolicObject& object, int symbolNr, bool selected, QWidget* parent)
    : TInteractiveButton(parent), m_symbolNr(symbolNr), m_selected(selected) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 8);
  // The symbols take the design's primary colour, whatever the theme gives the planet.
  TWidgetTheme::watch(this, [this, layout, &object, symbolNr] {
    // Empties the layout before adding the symbol, or a second run would put another one beside
    // the first. A layout item does not own its widget, so both are deleted; takeAt(0) returns
    // null once nothing is left.
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    TImage* symbol = TImage::symbolicObject(this, object, 24, TWidgetTheme::scheme(this).primary, symbolNr);
    // Lets the mouse through to the chip, which would otherwise miss events over its own symbol.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
  });
}

void TSymbolChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = TWidgetTheme::scheme(this);
  QPainterPath shape;
  // A pen of width 1 is centred on the path, so half a pixel of inset keeps the outline inside the
  // widget. At a width of 60 the path runs from 0.5 to 59.5 and the stroke covers 0 to 60.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  if (m_selected) p.fillPath(shape, s.secondaryContainer);
  else {
    p.setPen(QPen(s.outline, 1));
    p.drawPath(shape);
  }
  // Painted after the fill so that hover and press tint it; the focus ring comes last and stays on
  // top.
  TWidgetTheme::paintStateLayer(p, shape, s.onSurfaceVariant, interaction());
  if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(p, shape, s.secondary);
}

TSymbolsSettingsView::TSymbolsSettingsView(HoroscopeThemeNotifier* themes, QWidget* parent)
    : QWidget(parent), m_themes(providedOr(themes, horoscopeThemeProvider)), m_list(new TSettingsListView()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = TSymbolsSettingsStrings::title,
                                      .subtitle = TThemeSettingsStrings::title,
                                      .body = m_list},
                                     this));
  connect(&m_themes, &TNotifierBase::changed, this, &TSymbolsSettingsView::rebuild);
  rebuild();
}

// The name must match the one set in rebuild(). A planet's chips all share it, and a planet
// without a row here gives an empty list.
QList<TSymbolChip*> TSymbolsSettingsView::chips(const TSymbolicObject& planet) const {
  return m_list->findChildren<TSymbolChip*>(QStringLiteral("symbolChip_") + planet.id());
}

void TSymbolsSettingsView::rebuild() {
  const THoroscopeTheme theme = m_themes.state().currentTheme;
  m_list->clear();
  for (const TPlanet* planet : {&TPlanet::uranus(), &TPlanet::neptune(), &TPlanet::pluto()}) {
    auto* row = new QWidget();
    auto* chips = new QHBoxLayout(row);
    chips->setContentsMargins(16, 4, 16, 8);
    chips->setSpacing(8);
    // The chips capture this value, which stays right because a theme change replaces them all.
    const int chosen = planet->getSymbolNr(theme);
    for (int nr = 0; nr < planet->symbols().size(); ++nr) {
      auto* chip = new TSymbolChip(*planet, nr, nr == chosen);
      chip->setObjectName(QStringLiteral("symbolChip_") + planet->id());
      connect(chip, &QAbstractButton::clicked, this, [this, planet, nr, chosen] {
        // Clicking the current symbol leaves the theme alone and so causes no edit. With symbol 0
        // chosen, a click on chip 1 calls setSymbolNr(t, 1).
        if (nr == chosen) return;
        editHoroscopeTheme(m_themes, [planet, nr](THoroscopeTheme& t) { planet->setSymbolNr(t, nr); });
      });
      chips->addWidget(chip);
    }
    // Takes up the spare width, so the fixed-size chips stay together at the start of the row.
    chips->addStretch();
    m_list->addGroup(new TSettingsGroup({.title = planet->name(), .children = {row}}));
  }
}

TSymbolsSettingsPage::TSymbolsSettingsPage(HoroscopeThemeNotifier* themes, QWidget* parent) : QWidget(parent) {
  themeSubPage(this, new TSymbolsSettingsView(themes, this));
}
