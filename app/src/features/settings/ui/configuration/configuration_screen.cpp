/*
 * Carries an edit from a settings screen to the notifier and on to the chart, and brings the new
 * state back to the screen. An edit works on a copy of the current configuration, which is set on
 * the notifier first and then handed to the chart link. The notifier's changed signal makes an
 * open screen queue one rebuild, which empties its list and lets the subclass fill it again. The
 * remaining functions make translated titles, grouped lists and small widgets for those rows.
 */
#include "features/settings/ui/configuration/configuration_screen.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "astro/chart/aspect.h"
#include "astro/chart/aspect.strings.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor.strings.h"
#include "astro/chart/object.h"
#include "core/locale/general.strings.h"
#include "core/providers/service_container.h"
#include "features/settings/domain/bloc/horoscope_configuration.notifier.h"
#include "features/settings/ui/configuration/configuration_settings.strings.h"
#include "features/settings/ui/settings_links.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/navigatable_page.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {
constexpr char32_t kConfigurationMoreIcon = 0xe5d4;  // more_vert
}  // namespace

// The returned action holds the bare page pointer, so it must not be called after the page is
// gone.
std::function<void()> configurationBack(TNavigatablePage* page) {
  if (!page->navigator()) return {};
  return [page] { page->pop(); };
}

HoroscopeConfigNotifier& configurationHolder() { return readProvider(horoscopeConfigurationProvider); }

// The reference points into the notifier's state. Copy it before changing that state, as the
// functions below do.
const THoroscopeConfiguration& currentConfiguration() { return configurationHolder().state().currentConfiguration; }

// The notifier is set before the chart link runs, so code reached through the link already reads
// the new configuration. An unset link is skipped.
void updateHoroscopeConfiguration(const THoroscopeConfiguration& configuration) {
  configurationHolder().setCurrentConfiguration(configuration);
  if (const auto& apply = TSettingsLinks::instance().applyToChart) apply(configuration);
}

// The explicit copy matters: without it the argument would refer to the very state that
// setCurrentConfiguration() is about to set.
void updateHoroscopeConfiguration() { updateHoroscopeConfiguration(THoroscopeConfiguration(currentConfiguration())); }

void editHoroscopeConfiguration(const std::function<void(THoroscopeConfiguration&)>& edit) {
  THoroscopeConfiguration copy = currentConfiguration();
  edit(copy);
  updateHoroscopeConfiguration(copy);
}

// Only transit gets the transits label; any other chart type is labelled as natal chart. The
// languages come from the name, and the label is looked up for each of them.
TTranslatable withChartTypeName(const TTranslatable& name, TChartType chartType) {
  const TTranslatable type =
      chartType == TChartType::transit ? TTranslatable(TChartStrings::transits) : TTranslatable(TChartStrings::natal_chart);
  TTranslatable::Translations texts;
  for (const auto& [language, text] : name.translations())
    texts.append({language, text + QStringLiteral("  (") + type.trLocale(QLocale(language)) + u')'});
  return TTranslatable::dynamic(texts);
}

// Replaces each occurrence: with the key "name", every "{name}" in a text is exchanged. The text
// is copied first because QString::replace() changes the string it is called on.
TTranslatable withPlaceholder(const TTranslatable& text, const QString& key, const TTranslatable& value) {
  TTranslatable::Translations texts;
  for (const auto& [language, translated] : text.translations())
    texts.append({language, QString(translated).replace(u'{' + key + u'}', value.trLocale(QLocale(language)))});
  return TTranslatable::dynamic(texts);
}

TTranslatable pairTitle(const TFactor& factor, const TAspect& aspect) {
  TTranslatable::Translations texts;
  for (const auto& [language, name] : factor.name().translations())
    texts.append({language, name + QStringLiteral(" - ") + aspect.name().trLocale(QLocale(language))});
  return TTranslatable::dynamic(texts);
}

QList<TFactorGroupList> configurationFactorGroups(bool withAxisPoints) {
  const auto list = [](const auto& map) {
    QList<const TFactor*> factors;
    for (const auto* factor : map) factors << factor;
    return factors;
  };
  QList<TFactorGroupList> groups{{TFactorStrings::planets, list(planets())}, {TFactorStrings::asteroids, list(asteroids())}};
  // Added between the asteroids and the sensitive points, so the other groups keep their order
  // with or without it.
  if (withAxisPoints) groups << TFactorGroupList{TFactorStrings::axis_points, list(axisPoints())};
  groups << TFactorGroupList{TFactorStrings::sensitive_points, list(sensitivePoints())};
  return groups;
}

QList<TAspectGroupList> configurationAspectGroups() {
  QList<const TAspect*> major, minor;
  for (const auto* aspect : TMajorAspect::instances()) major << aspect;
  for (const auto* aspect : TMinorAspect::instances()) minor << aspect;
  return {{TAspectStrings::major_aspects, major}, {TAspectStrings::minor_aspects, minor}};
}

QWidget* configurationSymbol(QWidget* context, const TSymbolicObject& object, double size) {
  return TImage::symbolicObject(context, object, size);
}

// The row has no parent yet. The caller has to place it in a layout or give it a parent, which
// then owns it.
QWidget* configurationIconRow(const QList<TIcon>& icons, int spacing, int iconSize) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (const TIcon& icon : icons) layout->addWidget(icon.build(std::nullopt, iconSize));
  return row;
}

QWidget* descriptionMenuButton(const QStringList& keys) {
  auto* more = new TIconButton(TIcon::material(kConfigurationMoreIcon), TGeneralStrings::more);
  more->setObjectName(QStringLiteral("configurationMenu"));
  QObject::connect(more, &TIconButton::clicked, more, [more, keys] {
    auto* menu = new TPopupMenu(more);
    // Each click makes a new menu as a child of the button. Without this attribute the closed ones
    // would pile up until the button is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(new TPopupMenuToggleDescriptionItem(keys, nullptr, menu));
    menu->openBelow(more);
  });
  return more;
}

QWidget* legendColumn(const QList<TTranslatable>& texts, const QList<TLegendRow>& rows) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (const TTranslatable& text : texts) {
    auto* label = new TText(text);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  if (!rows.isEmpty()) layout->addWidget(new TText(TConfigurationSettingsStrings::legend), 0, Qt::AlignLeft);
  for (const TLegendRow& legend : rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(legend.icon.build(std::nullopt, 20));
    line->addWidget(new TText(legend.text), 1);
    layout->addLayout(line);
  }
  return column;
}

// The list can't be filled here: build() is pure virtual and the subclass part doesn't exist yet,
// which is why subclasses call rebuild() themselves.
TConfigurationScreen::TConfigurationScreen(Options options, QWidget* parent)
    : QWidget(parent), m_list(new TSettingsListView()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = options.title,
                                      .subtitle = options.subtitle,
                                      .actions = options.actions,
                                      .body = m_list,
                                      .onBack = options.onBack},
                                     this));
  connect(&configurationHolder(), &TNotifierBase::changed, this, &TConfigurationScreen::scheduleRebuild);
}

// Queued, so that a tap handler which changes the configuration returns before its own row is
// cleared from the list. The flag merges several changes of one turn: two signals in a row lead to
// one rebuild.
void TConfigurationScreen::scheduleRebuild() {
  if (m_rebuildScheduled) return;
  m_rebuildScheduled = true;
  QMetaObject::invokeMethod(this, &TConfigurationScreen::rebuild, Qt::QueuedConnection);
}

void TConfigurationScreen::rebuild() {
  // Cleared before build(), so a change signalled while the rows are being made still queues
  // another rebuild.
  m_rebuildScheduled = false;
  // The list keeps its place while its rows are made anew.
  const int scrolled = m_list->verticalScrollBar()->value();
  // The scroll position has to be read before this, since an emptied list has nothing left to
  // scroll.
  m_list->clear();
  build();
  // New rows of a shown list would only show on the next turn: until then the list is short, and the
  // position set below would be cut to its top.
  for (int i = 0; i < m_list->column()->count(); ++i) {
    QWidget* group = m_list->column()->itemAt(i)->widget();
    // A group on which show() or hide() was already called keeps its state, so one hidden on
    // purpose during build() stays hidden. Layout items without a widget are passed over.
    if (group && !group->testAttribute(Qt::WA_WState_ExplicitShowHide)) group->show();
  }
  m_list->widget()->adjustSize();
  // The value is limited to the new range: if the list was at 600 and now ends at 450, it lands at
  // 450.
  m_list->verticalScrollBar()->setValue(scrolled);
}

void TConfigurationScreen::addGroup(QWidget* group) { m_list->addGroup(group); }
