/*
 * Lets the user choose the colour of a chart object or chart property and writes each change
 * straight into the current chart theme. create() turns down requests that cannot be served; the
 * page then collects start colours, callbacks and a preview for the view, which works without
 * knowing the theme holder. A change in a picker is stored in the view, sent to the page, which
 * edits the theme, and then shown in rebuilt previews. Undo sends the opening colours along the
 * same path. A separate dialog shows the whole chart.
 */
#include "features/settings/ui/theme/color_picker.page.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "astro/chart/chart_view_options.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"
#include "core/locale/general.strings.h"
#include "features/settings/domain/bloc/horoscope_theme.notifier.h"
#include "features/settings/ui/settings_links.h"
#include "features/settings/ui/theme/colors_settings.strings.h"
#include "features/settings/ui/theme/theme_actions.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/circle_icon.widget.h"
#include "uikit/widgets/color_picker.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr char32_t kColorPickerUndo = 0xe166, kColorPickerLineChart = 0xe6e1;

// A chart colour of the chart options object, by its property id.
struct TChartColorProperty {
  // Has to match the propertyId of the request exactly.
  const char* id;
  TLinesAndCirclesColorsSettingsStrings title;
  // Plain function pointers, so the lambdas in the table must not capture anything; the theme
  // comes in as an argument.
  QColor (*get)(const THoroscopeTheme&);
  void (*set)(THoroscopeTheme&, const QColor&);
};

// One row is enough to make a further chart colour editable: the title, the start colour and the
// edit are taken from here. The preview is a filled circle unless the id is singled out in
// getPreview().
const TChartColorProperty kChartColorProperties[] = {
    {"inner_circle_color", TLinesAndCirclesColorsSettingsStrings::inner_circle_background,
     [](const THoroscopeTheme& t) { return chartViewOptions().getInnerCircleColor(t); },
     [](THoroscopeTheme& t, const QColor& c) { chartViewOptions().setInnerCircleColor(t, c); }},
    {"aspect_circle_color", TLinesAndCirclesColorsSettingsStrings::aspect_circle_background,
     [](const THoroscopeTheme& t) { return chartViewOptions().getAspectCircleColor(t); },
     [](THoroscopeTheme& t, const QColor& c) { chartViewOptions().setAspectCircleColor(t, c); }},
    {"planet_circle_color", TLinesAndCirclesColorsSettingsStrings::planet_circle_background,
     [](const THoroscopeTheme& t) { return chartViewOptions().getPlanetCircleColor(t); },
     [](THoroscopeTheme& t, const QColor& c) { chartViewOptions().setPlanetCircleColor(t, c); }},
    {"sign_circle_color", TLinesAndCirclesColorsSettingsStrings::sign_circle_background,
     [](const THoroscopeTheme& t) { return chartViewOptions().getSignCircleColor(t); },
     [](THoroscopeTheme& t, const QColor& c) { chartViewOptions().setSignCircleColor(t, c); }},
    {"line_color", TLinesAndCirclesColorsSettingsStrings::line_color,
     [](const THoroscopeTheme& t) { return chartViewOptions().getLineColor(t); },
     [](THoroscopeTheme& t, const QColor& c) { chartViewOptions().setLineColor(t, c); }},
};

// Null stands for two cases, no id and an unknown id. create() tells them apart and refuses the
// unknown one, so later in the page null means that the object itself is being coloured.
const TChartColorProperty* chartColorProperty(const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const TChartColorProperty& property : kChartColorProperties)
    if (*id == QLatin1String(property.id)) return &property;
  return nullptr;
}
}  // namespace

// --- view ---------------------------------------------------------------------------------------------------

TColorPickerView::TColorPickerView(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_undoColor(m_options.color),
      m_undoBackground(m_options.backgroundColor),
      m_color(m_options.color),
      m_background(m_options.backgroundColor) {
  m_undo = new TIconButton(TIcon::material(kColorPickerUndo));
  m_undo->setObjectName(QStringLiteral("colorPickerUndo"));
  connect(m_undo, &QAbstractButton::clicked, this, &TColorPickerView::undo);

  QWidget* body = nullptr;
  // The second picker needs both a handler and a start colour for the background; if either is
  // missing there is one picker without tabs. This check is also what allows m_background to be
  // dereferenced below.
  if (!m_options.onBackgroundChanged || !m_options.backgroundColor) {
    body = buildPicker(m_color, false);
  } else {
    body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    auto* tabRow = new QHBoxLayout();
    tabRow->setSpacing(8);
    tabRow->addStretch();
    // The page order counts: 0 is the colour and 1 the background, as in the tabs and in
    // m_pickers.
    m_stack = new QStackedWidget();
    m_stack->addWidget(buildPicker(m_color, false));
    m_stack->addWidget(buildPicker(*m_background, true));
    for (const auto& label : {TColorPickerStrings::color, TColorPickerStrings::background_color}) {
      // The list is still empty for the first tab, so the colour tab starts out selected, matching
      // the first page of the stack.
      auto* tab = new TChoiceChip(label, m_tabs.isEmpty());
      // Taken before the tab is appended, which gives 0 and then 1.
      const int index = int(m_tabs.size());
      connect(tab, &QAbstractButton::clicked, this, [this, index] {
        m_stack->setCurrentIndex(index);
        for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setSelected(i == index);
      });
      m_tabs << tab;
      tabRow->addWidget(tab);
    }
    tabRow->addStretch();
    column->addLayout(tabRow);
    column->addWidget(m_stack, 1);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = m_options.title,
                                      .subtitle = TColorPickerStrings::sub_title,
                                      .actions = {m_undo},
                                      .body = body},
                                     this));
  refreshPreviews();
}

// Called once or twice, and each call adds a picker and a preview holder to the lists that undo()
// and refreshPreviews() go through. The start colour is passed in, while the flag decides which
// stored colour and which callback the picker serves.
QWidget* TColorPickerView::buildPicker(QColor start, bool background) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(0);
  auto* picker = new TColorPicker({.color = start,
                                   .opacityLabel = TColorPickerStrings::opacity,
                                   .recentLabel = TColorPickerStrings::used_colors,
                                   .recentColors = m_options.usedColors});
  picker->setMaximumWidth(440);
  connect(picker, &TColorPicker::colorChanged, this, [this, background](const QColor& color) {
    if (background) {
      m_background = color;
      if (m_options.onBackgroundChanged) m_options.onBackgroundChanged(color);
    } else {
      m_color = color;
      if (m_options.onColorChanged) m_options.onColorChanged(color);
    }
    // Both previews are redrawn whichever picker changed, because the symbol preview combines the
    // two colours. It comes after the new colour is stored, since previewFor() reads the stored
    // ones.
    refreshPreviews();
  });
  m_pickers << picker;
  column->addWidget(picker, 0, Qt::AlignHCenter);
  column->addSpacing(32);
  auto* holder = new QWidget();
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  m_previewHolders << holder;
  column->addWidget(holder, 0, Qt::AlignHCenter);
  // A missing symbolicObject makes the cast yield null and so does not count as a fundamental
  // type; a chart property can therefore still offer the button.
  const bool fundamental = dynamic_cast<const TFundamentalType*>(m_options.symbolicObject) != nullptr;
  if (m_options.chartPreview && !fundamental) {
    column->addSpacing(24);
    auto* button = new TDialogButton({.label = TColorPickerStrings::preview, .onPressed = [this] {
                                        TDialog::show(this, [] { return new TChartPreviewDialog(); });
                                      }});
    // With two pickers there are two buttons, and the member keeps the one of the colour page.
    if (!m_previewButton) m_previewButton = button;
    column->addWidget(button, 0, Qt::AlignHCenter);
  }
  column->addStretch();
  auto* scroll = new QScrollArea();
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget(), which switches the background filling of the content on.
  content->setAutoFillBackground(false);
  TWidgetTheme::styleScrollBars(scroll);
  return scroll;
}

// A preview function from the options wins over the symbol. With neither, the result is null and
// the holder stays empty. Without a background colour the symbol is drawn on a transparent circle.
// The theme is asked for at each call, so the symbol follows edits made since the view was opened.
QWidget* TColorPickerView::previewFor() const {
  if (m_options.preview) return m_options.preview(m_color);
  if (!m_options.symbolicObject) return nullptr;
  const QColor fill = m_background.value_or(QColor(Qt::transparent));
  return TCircleIcon::sign(fill, m_options.symbolicObject, m_color,
                           m_options.theme ? m_options.theme() : TImage::currentChartTheme(), 100, 50,
                           m_options.symbolNr);
}

void TColorPickerView::refreshPreviews() {
  // The holders are guarded pointers, so one that has been destroyed is skipped.
  for (const QPointer<QWidget>& holder : m_previewHolders) {
    if (!holder) continue;
    while (QLayoutItem* item = holder->layout()->takeAt(0)) {
      // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting at
      // once, not later, keeps the old preview from sharing the layout with the new one.
      delete item->widget();
      delete item;
    }
    if (QWidget* preview = previewFor()) holder->layout()->addWidget(preview);
  }
}

// Goes back to the colours the view was opened with, not by one step: opened with red, changed to
// blue and then green, it returns to red. The callbacks are called here as for a picked colour, so
// the theme is reverted too.
void TColorPickerView::undo() {
  if (m_options.onColorChanged) m_options.onColorChanged(m_undoColor);
  if (m_options.onBackgroundChanged && m_undoBackground) m_options.onBackgroundChanged(*m_undoBackground);
  m_color = m_undoColor;
  m_background = m_undoBackground;
  // Index 0 is the colour picker and index 1 the background picker, in the order in which the
  // constructor built them; the second exists only with tabs.
  if (!m_pickers.isEmpty()) m_pickers[0]->setStartColor(m_undoColor);
  if (m_pickers.size() > 1 && m_undoBackground) m_pickers[1]->setStartColor(*m_undoBackground);
  refreshPreviews();
}

// --- page ---------------------------------------------------------------------------------------------------

TColorPickerPage* TColorPickerPage::create(const TColorPickerRequest& request, HoroscopeThemeNotifier* themes,
                                           QWidget* parent) {
  // An object is required even when a property id is given.
  if (!request.object) return nullptr;
  const bool symbolic = dynamic_cast<const TSymbolicObject*>(request.object) != nullptr;
  // With an id, the id must be in the table and the kind of object does not matter; without one,
  // the object must be symbolic. "line_color" passes for any object, an unknown id gives null. The
  // casts to a TSymbolicObject reference further down rely on this check, as they would throw
  // otherwise. Callers have to handle the null.
  if (request.propertyId ? !chartColorProperty(request.propertyId) : !symbolic) return nullptr;
  return new TColorPickerPage(request, providedOr(themes, horoscopeThemeProvider), parent);
}

TColorPickerPage::TColorPickerPage(const TColorPickerRequest& request, HoroscopeThemeNotifier& themes, QWidget* parent)
    : QWidget(parent), m_request(request), m_themes(themes) {
  const THoroscopeTheme theme = m_themes.state().currentTheme;
  const auto* place = dynamic_cast<const TPlace*>(m_request.object);
  // The holder is captured instead of a theme, so the view reads the theme as it is when a preview
  // is drawn, not as it was on opening.
  HoroscopeThemeNotifier* holder = &m_themes;
  // The background start colour and its handler are given under the same condition, a TPlace
  // edited without a property id, so the view gets both or neither.
  m_view = new TColorPickerView(
      {.title = getTitle(),
       .symbolicObject = dynamic_cast<const TSymbolicObject*>(m_request.object),
       .color = getSelectedForegroundColor(),
       .onColorChanged = [this](const QColor& color) { onColorSelected(color); },
       .backgroundColor = place && !m_request.propertyId ? std::optional<QColor>(place->getBackgroundColor(theme))
                                                         : std::nullopt,
       .onBackgroundChanged = place && !m_request.propertyId
                                  ? std::function<void(const QColor&)>([this](const QColor& c) { onBackgroundSelected(c); })
                                  : std::function<void(const QColor&)>(),
       .usedColors = m_themes.state().getUsedColors(),
       .preview = getPreview(),
       .symbolNr = m_request.symbolNr,
       .theme = [holder] { return holder->state().currentTheme; }},
      this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}

TTranslatable TColorPickerPage::getTitle() const {
  if (const TChartColorProperty* property = chartColorProperty(m_request.propertyId)) return property->title;
  return m_request.object->name();
}

QColor TColorPickerPage::getSelectedForegroundColor() const {
  const THoroscopeTheme& theme = m_themes.state().currentTheme;
  if (const TChartColorProperty* property = chartColorProperty(m_request.propertyId)) return property->get(theme);
  return dynamic_cast<const TSymbolicObject&>(*m_request.object).getColor(theme);
}

// Returns an empty function when the object itself is coloured, which makes the view draw its
// symbol instead.
std::function<QWidget*(const QColor&)> TColorPickerPage::getPreview() const {
  const TChartColorProperty* property = chartColorProperty(m_request.propertyId);
  if (!property) return {};
  HoroscopeThemeNotifier* themes = &m_themes;
  if (QLatin1String(property->id) == QLatin1String("line_color"))
    return [](const QColor& color) { return TIcon::material(kColorPickerLineChart).build(color, 100); };
  // The candidate colour fills the circle and the theme's line colour draws its outline, read at
  // each call. Capturing the holder and not the page keeps the function independent of the page.
  return [themes](const QColor& color) -> QWidget* {
    return new TOutlinedCircle(chartViewOptions().getLineColor(themes->state().currentTheme), color, 100);
  };
}

void TColorPickerPage::onColorSelected(const QColor& color) {
  const TChartColorProperty* property = chartColorProperty(m_request.propertyId);
  const TObject* object = m_request.object;
  // The colour is captured by reference, so the edit has to be carried out before this method
  // returns.
  editHoroscopeTheme(m_themes, [property, object, &color](THoroscopeTheme& theme) {
    if (property) property->set(theme, color);
    else dynamic_cast<const TSymbolicObject&>(*object).setColor(theme, color);
  });
}

void TColorPickerPage::onBackgroundSelected(const QColor& color) {
  const auto* place = dynamic_cast<const TPlace*>(m_request.object);
  // The view gets this handler for places alone; the check keeps the cast result from being used
  // as null.
  if (!place) return;
  editHoroscopeTheme(m_themes, [place, &color](THoroscopeTheme& theme) { place->setBackgroundColor(theme, color); });
}

// --- chart preview ------------------------------------------------------------------------------------------

namespace {
// Limits both the side of the chart's square and the dialog's width, so the square never exceeds
// what the dialog allows.
constexpr int kChartPreviewMaximumWidth = 900;

// A square the dialog sizes itself by (the chart viewer has no size of its own).
class TChartPreviewBox final : public QWidget {
 public:
  explicit TChartPreviewBox(int side) : m_side(side) { setFixedSize(side, side); }
  QSize sizeHint() const override { return {m_side, m_side}; }

 private:
  int m_side;
};

QWidget* chartPreviewBody() {
  const auto& preview = TSettingsLinks::instance().chartPreview;
  if (QWidget* chart = preview ? preview() : nullptr) {
    // As large as the screen allows within the dialog's width limit; the viewer itself has no size of its own.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(800, 800);
    // The shorter side of the screen less 200, kept between 240 and 900: 1920 by 1040 gives 840,
    // 1366 by 768 gives 568, and 3840 by 2100 is cut from 1900 to 900. Without a primary screen
    // the assumed 800 by 800 gives 600.
    const int side = std::clamp(std::min(screen.width(), screen.height()) - 200, 240, kChartPreviewMaximumWidth);
    auto* box = new TChartPreviewBox(side);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart);
    return box;
  }
  // Reached when no hook is installed or no chart is loaded; the minimum size keeps the dialog
  // from shrinking to the indicator.
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(new TLoadingIndicator(), 0, Qt::AlignCenter);
  box->setMinimumSize(200, 200);
  return box;
}
}  // namespace

TChartPreviewDialog::TChartPreviewDialog(QWidget* parent)
    : TDialog(TDialog::titleText(TColorPickerStrings::preview), chartPreviewBody(), {},
              {.maximumWidth = kChartPreviewMaximumWidth, .insetPadding = QMargins(), .backButton = true}, parent) {
  // The base class gets an empty action list, and the close button, which refers to this dialog,
  // is added once the base is constructed.
  setActions({new TDialogButton({.label = TGeneralStrings::close, .onPressed = [this] { TDialog::close(this); }})});
}
