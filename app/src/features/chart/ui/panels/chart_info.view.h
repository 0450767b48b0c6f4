// The information panel: the shown horoscope's picture, name and signs, its date, time and place (and the
// transit moment while transits are shown), its notes, and the actions on it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "astro/chart/chart_data.h"
#include "features/horoscopes/horoscopes.h"
#include "core/locale/translatable.h"

class ChartNotifier;
class HoroscopeNotifier;
class NavigatorNotifier;
class TText;

class TChartInfoAvatar : public QWidget {
  Q_OBJECT
 public:
  TChartInfoAvatar(const THoroscope& horoscope, const TChartData& mainChartData, QWidget* parent = nullptr);
};

// Sun, Ascendant and Moon sign; an entry whose sign is not known is left out.
class TChartInfoSigns : public QWidget {
  Q_OBJECT
 public:
  explicit TChartInfoSigns(const TChartData& mainChartData, QWidget* parent = nullptr);
};

class TChartInfoHoroscopeInfo : public QWidget {
  Q_OBJECT
 public:
  // With a houses note (the chart's houses are not the configured ones), a line says which were used.
  explicit TChartInfoHoroscopeInfo(const THoroscope& horoscope,
                                   const std::optional<TTranslatable>& housesNote = std::nullopt,
                                   QWidget* parent = nullptr);
};

class TChartInfoNotes : public QWidget {
  Q_OBJECT
 public:
  explicit TChartInfoNotes(const QString& notes, QWidget* parent = nullptr);
  bool isExpanded() const { return m_expanded; }
  void toggle();
  QString shownText() const;

 private:
  void apply();

  QString m_notes;
  bool m_expanded = false;
  TText* m_text;
  TText* m_toggleText = nullptr;
  QWidget* m_toggleIcon = nullptr;
};

struct TChartInfoDependencies {
  ChartNotifier* chart = nullptr;
  HoroscopeNotifier* horoscopes = nullptr;
  NavigatorNotifier* navigator = nullptr;
};

class TChartInfoActions : public QWidget {
  Q_OBJECT
 public:
  explicit TChartInfoActions(TChartInfoDependencies dependencies, QWidget* parent = nullptr);
  // The titles of the tiles, top to bottom.
  QStringList titles() const;

 private:
  void onDeletePressed();

  TChartInfoDependencies m_dependencies;
};

class TChartInfoView : public QWidget {
  Q_OBJECT
 public:
  explicit TChartInfoView(TChartInfoDependencies dependencies = {}, QWidget* parent = nullptr);

 private:
  void rebuild();

  TChartInfoDependencies m_dependencies;
  QWidget* m_page = nullptr;
};
