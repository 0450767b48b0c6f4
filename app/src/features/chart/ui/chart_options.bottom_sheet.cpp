/*
 * Builds the bodies of the option sheets and, in TChartOptionSheets, the titled frames around
 * them. An orb or alignment change copies the current configuration, edits the copy, makes it
 * current in the configuration notifier and then gives the same record to the chart notifier; a
 * configuration or theme tap passes on a record from the list in the same order. The orb,
 * configuration and theme bodies listen to their notifier and redraw from its state, so the state
 * and not the widgets decides what is shown. The alignment body is built once and closes itself
 * after a tap.
 */
#include "features/chart/ui/chart_options.bottom_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "astro/settings/default_theme.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/object.h"
#include "astro/chart/setting_types.enum.h"
#include "features/chart/ui/chart.icons.h"
#include "features/settings/settings.h"
#include "uikit/design/design_context.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/interactive_button.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/logger.h"
#include "core/utils/timer.h"

namespace {

// Works on its own copy of the struct and settles all three pointers through providedOr and the
// matching provider. That is why the sheets can be opened with the default, empty dependencies,
// and why the code below uses the pointers without null checks.
TChartOptionsDependencies chartOptionsResolved(TChartOptionsDependencies d) {
  d.chart = &providedOr(d.chart, chartProvider);
  d.configurations = &providedOr(d.configurations, horoscopeConfigurationProvider);
  d.themes = &providedOr(d.themes, horoscopeThemeProvider);
  return d;
}

// A settings tile: optional leading widget, title, optional subtitle, a check mark when selected.
class TChartOptionTile : public TInteractiveButton {
 public:
  // A null leading widget or an empty subtitle leaves no gap, because nothing is added to the row
  // for it. The selection is fixed here: a tile never changes its mark, so a sheet has to build
  // new tiles to show another choice.
  TChartOptionTile(QWidget* leading, TTranslatable title, std::optional<TTranslatable> subtitle, bool selected,
                   std::function<void()> onTap) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 10, 24, 10);
    row->setSpacing(16);
    if (leading) row->addWidget(leading);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TText(std::move(title), TText::role(&TTextTheme::bodyLarge));
    texts->addWidget(m_title);
    if (subtitle) texts->addWidget(new TText(*subtitle, TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant()));
    // The stretch of 1 gives the texts all the spare width, which pushes the check mark to the
    // right edge.
    row->addLayout(texts, 1);
    if (selected) {
      auto* check = static_cast<TIconWidget*>(TIcon::material(0xe5ca).build(std::nullopt, 24));
      TWidgetTheme::watch(check, [check] { check->setColor(TWidgetTheme::scheme(check).primary); });
      row->addWidget(check);
    }
    m_selected = selected;
    setCursor(Qt::PointingHandCursor);
    // With the tile itself as the context object, the connection ends when the tile is destroyed.
    connect(this, &QAbstractButton::clicked, this, std::move(onTap));
  }
  bool isSelectedTile() const { return m_selected; }
  QString title() const { return m_title->text(); }
  // Takes the size from the row layout, so a tile with a subtitle asks for more height than one
  // without.
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  // Paints just the hover and press layer over the full rectangle; the icon and texts are child
  // widgets and draw themselves on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPainterPath shape;
    shape.addRect(rect());
    TWidgetTheme::paintStateLayer(painter, shape, TDesignContext::theme(this).colorScheme.onSurface, interaction());
  }

 private:
  TText* m_title;
  bool m_selected = false;
};

// Returns null for an object that is not a TSymbolicObject. Callers pass the result straight on,
// and the tile then simply has no leading widget.
QWidget* chartOptionsSymbol(QWidget* context, const TObject& object) {
  const auto* symbolic = dynamic_cast<const TSymbolicObject*>(&object);
  if (!symbolic) return nullptr;
  TImage* symbol = TImage::symbolicObject(context, *symbolic, 24);
  TWidgetTheme::watch(symbol, [symbol] { symbol->setColor(TWidgetTheme::scheme(symbol).onSurface); });
  return symbol;
}

// Takes items from the front until takeAt returns null, so the indexes never have to be adjusted.
// Deleting the layout item alone would leave its widget on the sheet, hence the separate delete of
// the widget.
void chartOptionsClear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item->layout();
    delete item;
  }
}

// The left margin of 24 matches the tiles' own margin, so the heading lines up with the titles
// below it.
QWidget* chartOptionsGroupTitle(TTranslatable title) {
  auto* text = new TText(std::move(title), TText::role(&TTextTheme::titleSmall), TText::primary());
  text->setContentsMargins(24, 16, 24, 4);
  return text;
}

}  // namespace

// A level of 1 means no change: 1.2 gives "+20%", 0 gives "-100%". Only the plus is added by hand,
// since a negative number brings its own sign. Rounding matters because 0.8 - 1 is slightly more
// than -0.2 in binary, and cutting off the fraction would show -19.
QString orbLevelText(double level) {
  const long percent = std::lround((level - 1) * 100);
  return (level > 1 ? QStringLiteral("+") : QString()) + QString::number(percent) + u'%';
}

// Sets up two ways to change the level. Dragging the slider updates the text at once but applies
// the level after a pause, while the buttons go through step() and apply immediately. Both end in
// apply(), and the configuration notifier's change signal leads back to refresh().
TOrbSliderBottomSheet::TOrbSliderBottomSheet(TChartOptionsDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_dependencies(chartOptionsResolved(dependencies)),
      m_slider(new QSlider(Qt::Horizontal)),
      m_value(new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge))),
      m_minus(new TIconButton(TChartIcons::remove(), {}, 24, 8)),
      m_plus(new TIconButton(TChartIcons::add(), {}, 24, 8)),
      m_debounce(new TTimer(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 16);
  column->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new TText(TGeneralStrings::value, TText::role(&TTextTheme::bodyLarge)));
  titleRow->addStretch(1);
  titleRow->addWidget(m_value);
  column->addLayout(titleRow);
  m_slider->setRange(0, 20);  // 0 to 2 in steps of 0.1
  m_slider->setMinimumWidth(280);
  TWidgetTheme::watch(m_slider, [this] {
    const TColorScheme& scheme = TWidgetTheme::scheme(m_slider);
    // The colours are written into the style text, so the whole text is set again each time this
    // callback runs. The handle is 20px high on a 4px groove, and the margin of -8px lets it stand
    // out by (20 - 4) / 2 on either side.
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %2; width: 20px; height: 20px; margin: -8px 0; border-radius: 10px; }")
                                .arg(TWidgetTheme::css(scheme.surfaceContainerHighest), TWidgetTheme::css(scheme.primary)));
  });
  column->addWidget(m_slider);
  column->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_minus);
  buttons->addSpacing(16);
  buttons->addWidget(m_plus);
  buttons->addStretch(1);
  column->addLayout(buttons);

  // Every slider change starts the timer again, so a drag across many tenths leads to one apply()
  // once the slider has rested for kDebounceMs, not to one per tenth.
  m_debounce->setSingleShot(true);
  m_debounce->setInterval(kDebounceMs);
  connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
    m_value->setTranslatable(asTranslatable(orbLevelText(value / 10.0)));
    m_debounce->start();  // refresh() sets the value with the signals blocked
  });
  // Reads the slider when the time is up instead of keeping the value that started the timer, so
  // the last position counts.
  connect(m_debounce, &TTimer::timeout, this, [this] {
    const double level = m_slider->value() / 10.0;
    logger().ui().d(QStringLiteral("value: ") + QString::number(level));
    apply(level);
  });
  connect(m_minus, &QAbstractButton::clicked, this, [this] { step(-0.1); });
  connect(m_plus, &QAbstractButton::clicked, this, [this] { step(0.1); });
  connect(m_dependencies.configurations, &TNotifierBase::changed, this, &TOrbSliderBottomSheet::refresh);
  refresh();
}

QString TOrbSliderBottomSheet::valueText() const { return m_value->text(); }

// The slider follows the stored level except while a drag is waiting to be applied; moving it then
// would throw away the user's position. The text follows the slider, whereas the buttons are
// enabled by the stored level.
void TOrbSliderBottomSheet::refresh() {
  const double level =
      chartViewOptions().getOrbLevel(m_dependencies.configurations->state().currentConfiguration);
  if (!m_debounce->isActive()) {
    // Without the block, setValue would emit valueChanged, start the timer and apply a level that
    // is already stored. The blocked signal also skips the text update, so the text is set
    // separately below.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(level * 10)));
  }
  m_value->setTranslatable(asTranslatable(orbLevelText(m_slider->value() / 10.0)));
  m_minus->setEnabled(level > 0);
  m_plus->setEnabled(level < 2);
}

// Counts from the stored level, not from the slider, so a drag that has not been applied yet is
// dropped. At the ends the clamp holds the value: 2.0 plus 0.1 stays 2.0.
void TOrbSliderBottomSheet::step(double delta) {
  const double level =
      chartViewOptions().getOrbLevel(m_dependencies.configurations->state().currentConfiguration);
  // Whole tenths: ten presses from 1.0 land on 2.0 exactly.
  const double next = std::clamp(std::round((level + delta) * 10) / 10, 0.0, 2.0);
  logger().ui().d(QStringLiteral("value: ") + QString::number(next));
  // Has to come before apply(): a timer still running would later write the old slider position
  // over this step, and refresh() leaves the slider where it is while the timer is active.
  m_debounce->stop();
  apply(next);
}

// Edits a copy, as the notifier's state is changed only through setCurrentConfiguration. The chart
// gets the same record, here without the reCalculate flag that the alignment and configuration
// sheets set.
void TOrbSliderBottomSheet::apply(double level) {
  THoroscopeConfiguration edited = m_dependencies.configurations->state().currentConfiguration;
  chartViewOptions().setOrbLevel(edited, level);
  m_dependencies.configurations->setCurrentConfiguration(edited);
  m_dependencies.chart->setData({.horoscopeConfiguration = edited});
}

// Offers three fixed choices, each taking its name and symbol from the alignment's object. The
// resolved dependencies are a local that every tap handler copies, so the class needs no member
// for them.
TSelectChartAlignmentBottomSheet::TSelectChartAlignmentBottomSheet(TChartOptionsDependencies dependencies,
                                                                   QWidget* parent)
    : QWidget(parent) {
  const TChartOptionsDependencies d = chartOptionsResolved(dependencies);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  const TChartAlignment current = chartViewOptions().getChartAlignment(d.configurations->state().currentConfiguration);
  for (const TChartAlignment alignment : {TChartAlignment::ac, TChartAlignment::mc, TChartAlignment::aries}) {
    const TObject& object = alignment.getObject();
    column->addWidget(new TChartOptionTile(chartOptionsSymbol(this, object), object.name(), std::nullopt,
                                           alignment == current, [this, d, alignment] {
      // Reads the configuration again at the moment of the tap, so changes made to it after the
      // sheet was built are kept.
      THoroscopeConfiguration edited = d.configurations->state().currentConfiguration;
      chartViewOptions().setChartAlignment(edited, alignment);
      d.configurations->setCurrentConfiguration(edited);
      d.chart->setData({.horoscopeConfiguration = edited, .reCalculate = true});
      // Closing comes last, when both notifiers already have the edited record.
      TBottomSheet::close(this);
    }));
  }
}

TSelectConfigurationBottomSheet::TSelectConfigurationBottomSheet(TChartOptionsDependencies dependencies,
                                                                 QWidget* parent)
    : QWidget(parent), m_dependencies(chartOptionsResolved(dependencies)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  connect(m_dependencies.configurations, &TNotifierBase::changed, this, &TSelectConfigurationBottomSheet::rebuild);
  rebuild();
}

// Throws away all tiles and builds one per entry of configurationList. It runs once from the
// constructor and again on every change of the notifier, which is how the check mark moves after a
// tap.
void TSelectConfigurationBottomSheet::rebuild() {
  chartOptionsClear(layout());
  const auto& state = m_dependencies.configurations->state();
  // The handlers capture this copy of the pointers and their own copy of the configuration, so
  // they depend neither on the sheet nor on the list staying as it is.
  const TChartOptionsDependencies d = m_dependencies;
  for (const THoroscopeConfiguration& configuration : state.configurationList) {
    // Compares ids and not contents, so an edited current configuration still marks its entry in
    // the list. The subtitle then tells the user that it differs.
    const bool current = configuration.collectionId() == state.currentConfiguration.collectionId();
    std::optional<TTranslatable> subtitle;
    if (current && state.isModified) subtitle = TGeneralStrings::modified;
    layout()->addWidget(new TChartOptionTile(nullptr, asTranslatable(configuration.name()), subtitle, current,
                                             [d, configuration] {
      d.configurations->setCurrentConfiguration(configuration);
      d.chart->setData({.horoscopeConfiguration = configuration, .reCalculate = true});
    }));
  }
}

TSelectThemeBottomSheet::TSelectThemeBottomSheet(TChartOptionsDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(chartOptionsResolved(dependencies)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  connect(m_dependencies.themes, &TNotifierBase::changed, this, &TSelectThemeBottomSheet::rebuild);
  rebuild();
}

// Goes through the list twice, first for the light themes and then for the dark ones, keeping the
// list's order within each group. Both headings are shown even if a group has no theme.
void TSelectThemeBottomSheet::rebuild() {
  chartOptionsClear(layout());
  const auto& state = m_dependencies.themes->state();
  const TChartOptionsDependencies d = m_dependencies;
  for (const bool light : {true, false}) {
    layout()->addWidget(chartOptionsGroupTitle(light ? TThemeSettingsStrings::light_themes
                                                     : TThemeSettingsStrings::dark_themes));
    for (const THoroscopeTheme& theme : state.themeList) {
      if (theme.isLight() != light) continue;
      const bool current = theme.collectionId() == state.currentTheme.collectionId();
      std::optional<TTranslatable> subtitle;
      if (current && state.isModified) subtitle = TGeneralStrings::modified;
      layout()->addWidget(new TChartOptionTile(nullptr, themeDisplayName(theme), subtitle, current, [d, theme] {
        d.themes->setCurrentTheme(theme);
        // Passes the theme alone, with neither a configuration nor the reCalculate flag.
        d.chart->setData({.horoscopeTheme = theme});
      }));
    }
  }
}

namespace TChartOptionSheets {

// The context is not needed here, as the icon is built without one.
QWidget* orbs(QWidget*, TChartOptionsDependencies dependencies) {
  return new TBottomSheet(TChartStrings::increase_decrease_orbs, new TOrbSliderBottomSheet(dependencies),
                          TIcon::orbs.build(std::nullopt, 24));
}

// Resolves the dependencies before the body exists, because the frame's icon is the symbol of the
// alignment that is current on opening. It is null if that object has no symbol.
QWidget* chartAlignment(QWidget* context, TChartOptionsDependencies dependencies) {
  const TChartOptionsDependencies d = chartOptionsResolved(dependencies);
  const TChartAlignment current = chartViewOptions().getChartAlignment(d.configurations->state().currentConfiguration);
  return new TBottomSheet(TChartStrings::chart_alignment, new TSelectChartAlignmentBottomSheet(d),
                          chartOptionsSymbol(context, current.getObject()));
}

QWidget* configuration(QWidget*, TChartOptionsDependencies dependencies) {
  return new TBottomSheet(TChartStrings::select_configuration, new TSelectConfigurationBottomSheet(dependencies),
                          TChartIcons::tune().build(std::nullopt, 24));
}

QWidget* theme(QWidget*, TChartOptionsDependencies dependencies) {
  return new TBottomSheet(TChartStrings::select_theme, new TSelectThemeBottomSheet(dependencies),
                          TChartIcons::palette().build(std::nullopt, 24));
}

}  // namespace TChartOptionSheets
