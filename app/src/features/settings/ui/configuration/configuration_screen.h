// What the configuration screens share: applying a changed working copy, the frame of a screen that is
// rebuilt from the configuration state, and the small pieces their rows are made of.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "astro/chart/chart_type.enum.h"
#include "astro/settings/horoscope_settings.h"
#include "core/locale/translatable.h"
#include "uikit/widgets/icon.widget.h"

class HoroscopeConfigNotifier;
class TAspect;
class TFactor;
class TSettingsListView;
class TSymbolicObject;

class TNavigatablePage;
// The back action of a page on the side-panel stack (its navigator's pop); none for a routed page.
std::function<void()> configurationBack(TNavigatablePage* page);

// Makes the configuration the current working copy: published at once, remembered as current and the chart
// recalculated with it. Without an argument the current working copy is applied again.
void updateHoroscopeConfiguration(const THoroscopeConfiguration& configuration);
void updateHoroscopeConfiguration();
// Changes a copy of the working copy and applies it.
void editHoroscopeConfiguration(const std::function<void(THoroscopeConfiguration&)>& edit);
HoroscopeConfigNotifier& configurationHolder();
const THoroscopeConfiguration& currentConfiguration();

// "<name>  (<chart type>)" in every language.
TTranslatable withChartTypeName(const TTranslatable& name, TChartType chartType);
// The text with "{key}" replaced by the translated value in every language.
TTranslatable withPlaceholder(const TTranslatable& text, const QString& key, const TTranslatable& value);
// "<factor> - <aspect>" in every language.
TTranslatable pairTitle(const TFactor& factor, const TAspect& aspect);

// The registry's factors and aspects in their groups, in registration order.
struct TFactorGroupList {
  TTranslatable name;
  QList<const TFactor*> factors;
};
QList<TFactorGroupList> configurationFactorGroups(bool withAxisPoints = true);
struct TAspectGroupList {
  TTranslatable name;
  QList<const TAspect*> aspects;
};
QList<TAspectGroupList> configurationAspectGroups();

// The object's symbol, 24 high, in its colour of the current chart theme.
QWidget* configurationSymbol(QWidget* context, const TSymbolicObject& object, double size = 24);
// A row of icons, `spacing` apart, standing over the value columns of a group's rows.
QWidget* configurationIconRow(const QList<TIcon>& icons, int spacing, int iconSize = 20);
// The "more" button of an app bar whose one entry shows or hides the description boxes of the keys.
QWidget* descriptionMenuButton(const QStringList& keys);
// A description box whose content is a column of texts and legend rows (icon and text), 8 apart.
struct TLegendRow {
  TIcon icon;
  TTranslatable text;
};
QWidget* legendColumn(const QList<TTranslatable>& texts, const QList<TLegendRow>& rows);

// A screen under a secondary app bar whose list of groups is built anew, once per turn, whenever the
// configuration state changes. Subclasses call rebuild() at the end of their constructor.
class TConfigurationScreen : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    TTranslatable title;
    TTranslatable subtitle;
    QList<QWidget*> actions;
    // The app bar's back action; none pops the route.
    std::function<void()> onBack;
  };
  TSettingsListView* list() const { return m_list; }

 protected:
  TConfigurationScreen(Options options, QWidget* parent);
  // Adds the groups to the empty list.
  virtual void build() = 0;
  void rebuild();
  void scheduleRebuild();
  void addGroup(QWidget* group);

 private:
  TSettingsListView* m_list;
  bool m_rebuildScheduled = false;
};
