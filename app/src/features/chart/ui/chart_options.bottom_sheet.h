// The chart screen's option sheets: orb level, chart alignment, current configuration and current theme.
// Every change applies at once: the sheet makes the edited or chosen record current and hands it to the
// chart state holder, which redraws the chart.
#pragma once

#include <QPointer>
#include <QWidget>

class ChartNotifier;
class HoroscopeConfigNotifier;
class HoroscopeThemeNotifier;
class QSlider;
class TText;
class TIconButton;
class TTimer;

struct TChartOptionsDependencies {
  ChartNotifier* chart = nullptr;
  HoroscopeConfigNotifier* configurations = nullptr;
  HoroscopeThemeNotifier* themes = nullptr;
};

// "+10%", "0%", "-20%": the orb level's change in whole percent.
QString orbLevelText(double level);

class TOrbSliderBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = 150;

  explicit TOrbSliderBottomSheet(TChartOptionsDependencies dependencies = {}, QWidget* parent = nullptr);

  QSlider* slider() const { return m_slider; }
  TIconButton* minusButton() const { return m_minus; }
  TIconButton* plusButton() const { return m_plus; }
  QString valueText() const;
  // One press of the minus (-0.1) or plus (+0.1) button.
  void step(double delta);

 private:
  void refresh();
  void apply(double level);

  TChartOptionsDependencies m_dependencies;
  QSlider* m_slider;
  TText* m_value;
  TIconButton* m_minus;
  TIconButton* m_plus;
  TTimer* m_debounce;
};

class TSelectChartAlignmentBottomSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectChartAlignmentBottomSheet(TChartOptionsDependencies dependencies = {}, QWidget* parent = nullptr);
};

class TSelectConfigurationBottomSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectConfigurationBottomSheet(TChartOptionsDependencies dependencies = {}, QWidget* parent = nullptr);

 private:
  void rebuild();
  TChartOptionsDependencies m_dependencies;
};

class TSelectThemeBottomSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TSelectThemeBottomSheet(TChartOptionsDependencies dependencies = {}, QWidget* parent = nullptr);

 private:
  void rebuild();
  TChartOptionsDependencies m_dependencies;
};

// The sheets in their frames (title and leading icon), as the chart screen's menu opens them.
namespace TChartOptionSheets {
QWidget* orbs(QWidget* context, TChartOptionsDependencies dependencies = {});
QWidget* chartAlignment(QWidget* context, TChartOptionsDependencies dependencies = {});
QWidget* configuration(QWidget* context, TChartOptionsDependencies dependencies = {});
QWidget* theme(QWidget* context, TChartOptionsDependencies dependencies = {});
}  // namespace TChartOptionSheets
