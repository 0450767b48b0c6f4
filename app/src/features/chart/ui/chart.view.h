// The chart screen: an app bar with the horoscope's name and the switch between the natal and the transit
// chart, and the wheel area with its options menu, fullscreen button, orb and house line and the time
// control (a button, or the time bar while it is open).
#pragma once

#include <QPointer>
#include <QWidget>

class AppSettingsNotifier;
class ChartNotifier;
class HoroscopeConfigNotifier;
class HoroscopeNotifier;
class HoroscopeThemeNotifier;
class NavigatorNotifier;
class TChartViewer;
class TTimerNotifier;
class TTransitTimerBar;
class TText;
class QVBoxLayout;
struct TChartLoadedState;

struct TChartScreenDependencies {
  ChartNotifier* chart = nullptr;
  AppSettingsNotifier* appSettings = nullptr;
  HoroscopeConfigNotifier* configurations = nullptr;
  HoroscopeThemeNotifier* themes = nullptr;
  HoroscopeNotifier* horoscopes = nullptr;
  NavigatorNotifier* navigator = nullptr;
  TTimerNotifier* horoscopeTimer = nullptr;
  TTimerNotifier* transitTimer = nullptr;
  TTimerNotifier* clockTimer = nullptr;

  // Fills every absent holder but the horoscope list from the global providers.
  TChartScreenDependencies resolved() const;
};

// The title of the app bar: the horoscope's name with its type (or time) below, and its picture.
class TChartViewTitle : public QWidget {
  Q_OBJECT
 public:
  explicit TChartViewTitle(const TChartLoadedState* chart, QWidget* parent = nullptr);
};

class TFullscreenButton : public QWidget {
  Q_OBJECT
 public:
  explicit TFullscreenButton(AppSettingsNotifier* appSettings = nullptr, QWidget* parent = nullptr);
};

// The wheel with its controls; rebuilt by its parent on each new chart state.
class TChartViewBody : public QWidget {
  Q_OBJECT
 public:
  explicit TChartViewBody(TChartScreenDependencies dependencies = {}, bool isDesktop = true, QWidget* parent = nullptr);

  TChartViewer* viewer() const { return m_viewer; }
  TTransitTimerBar* timerBar() const { return m_timerBar; }
  // The orb and house lines at the bottom left.
  QStringList settingsInfo() const;
  // The stepper the time bar gets for the shown chart: clock, transit or horoscope.
  TTimerNotifier* stepperForChart() const;
  // The options menu's entries, as they stand now.
  QStringList menuLabels() const;
  void openMenu();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void layoutOverlays();

  TChartScreenDependencies m_dependencies;
  bool m_isDesktop;
  TChartViewer* m_viewer = nullptr;
  QWidget* m_menuButton = nullptr;
  QWidget* m_fullscreen = nullptr;
  QWidget* m_bottom = nullptr;
  TText* m_orbsLine = nullptr;
  TText* m_housesLine = nullptr;
  QWidget* m_timerButton = nullptr;
  TTransitTimerBar* m_timerBar = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_stack = nullptr;
  bool m_timerWasOpen = false;
};

class TChartView : public QWidget {
  Q_OBJECT
 public:
  explicit TChartView(bool isDesktopLayout, TChartScreenDependencies dependencies = {}, QWidget* parent = nullptr);

  // The wheel area of the desktop layout (the mobile layout shows the side panel's current page instead).
  TChartViewBody* body() const { return qobject_cast<TChartViewBody*>(m_body); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void openAstroClock();

  bool m_isDesktopLayout;
  bool m_openingAstroClock = false;
  TChartScreenDependencies m_dependencies;
  QVBoxLayout* m_layout;
  QWidget* m_appBar = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_placeholder = nullptr;
};
