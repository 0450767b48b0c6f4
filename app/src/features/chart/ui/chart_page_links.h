// The screens of other features that the chart screen and its panels open: the add and edit pages of the
// horoscope forms, their edit button for the time bar, and the share and export page. Each feature installs
// its screen here when it starts; until one is installed, the action that needs it is not offered.
#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "features/horoscopes/horoscopes.h"

class QWidget;
class TTimerNotifier;

struct TChartPageLinks {
  // The add page for the horoscope (a natal copy), pushed on the side-panel navigator.
  std::function<QWidget*(QWidget* context, const THoroscope& horoscope)> addHoroscopePage;
  // The edit page that edits and stores the horoscope.
  std::function<QWidget*(QWidget* context, const THoroscope& horoscope)> editHoroscopePage;
  // The time bar's edit button for the stepper it was given.
  std::function<QWidget*(QWidget* context, TTimerNotifier& stepper)> editHoroscopeButton;
  // The share and export page for the horoscopes, with the transit horoscope shown with the chart.
  std::function<QWidget*(QWidget* context, const QList<THoroscope>& horoscopes,
                         const std::optional<THoroscope>& transitHoroscope)>
      shareExportPage;

  // Opens a settings route by name ("house_systems", "planets_visibility", "aspects_visibility").
  std::function<void(QWidget* context, const QString& routeName)> openSettingsRoute;

  static TChartPageLinks& instance();
};
