// The single holder of the shown chart. It keeps the shown horoscope, the optional transit horoscope, the
// configuration and theme and what is calculated from them, recalculates whenever one of them changes and
// publishes the result. Recalculations can overlap (the draw records are asynchronous); each is numbered and
// only the newest one is published. A change of user or of guest mode empties the chart. The chart follows the
// shown horoscope's stored row, wherever it was changed: an edit shows the stored values, a deletion empties it.
#pragma once

#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

#include "features/chart/domain/bloc/chart.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class TErrorService;
class TImageRepository;
class TStoredHoroscopeWatch;
struct TAuthenticationState;

// What a selection brings besides the horoscope, configuration and theme.
struct TChartSelectOptions {
  bool isShared = false;  // opened from a share link
  // The chart of the horoscope when the caller has it (the list's cache); else set reCalculate.
  std::optional<TChartData> mainChartData;
  bool reCalculate = false;
  // Publishes a plain loaded state, so that nothing navigates to the chart.
  bool skipNavigation = false;
  // Opens the chart with this transit moment.
  std::optional<THoroscope> transitHoroscope;
};

// The inputs a recalculation replaces; absent ones stay as they are.
struct TChartDataInputs {
  std::optional<THoroscope> horoscope;
  std::optional<THoroscopeConfiguration> horoscopeConfiguration;
  std::optional<THoroscopeTheme> horoscopeTheme;
  // Calculates the main chart anew from the horoscope (else only aspects, weights and records are).
  bool reCalculate = false;
  std::optional<TChartData> secondaryChartData;
  // Calculates the transit chart anew from this horoscope.
  std::optional<THoroscope> transitHoroscope;
};

// Watches the stored row of the horoscope with that id, now and after every change.
using TStoredHoroscopeSource = std::function<std::unique_ptr<TStoredHoroscopeWatch>(const QString& horoscopeId)>;

class ChartNotifier : public TNotifier<TChartState> {
  Q_OBJECT
 public:
  ChartNotifier(std::shared_ptr<TImageRepository> imageRepository, std::shared_ptr<TErrorService> errorService,
                std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                TStoredHoroscopeSource storedHoroscope = {}, QObject* parent = nullptr);
  ~ChartNotifier() override;

  // ---- working values (the screens test for a shown transit chart with these two)
  const std::optional<THoroscope>& shownHoroscope() const { return m_work.horoscope; }
  const std::optional<THoroscope>& shownTransitHoroscope() const { return m_work.transitHoroscope; }
  const std::optional<THoroscopeConfiguration>& horoscopeConfiguration() const { return m_work.configuration; }
  const std::optional<THoroscopeTheme>& horoscopeTheme() const { return m_work.theme; }
  const std::optional<TChartData>& mainChartData() const { return m_work.mainChartData; }
  const std::optional<TChartData>& secondaryChartData() const { return m_work.secondaryChartData; }
  const std::optional<TAspectData>& aspectData() const { return m_work.aspectData; }
  const std::optional<TAspectData>& transitAspectData() const { return m_work.transitAspectData; }
  const std::optional<TWeightData>& weightData() const { return m_work.weightData; }
  // The number of the newest recalculation.
  qint64 generation() const { return m_generation; }
  bool isTransitChartShown() const { return m_work.secondaryChartData && m_work.transitHoroscope; }

  // ---- getters of the published chart
  std::optional<THoroscope> horoscope() const;
  std::optional<THoroscope> transitHoroscope() const;
  // The horoscope the time bar moves: the transit horoscope while a transit chart is shown.
  std::optional<THoroscope> timerHoroscope() const;
  bool isClockChart() const;
  // The published flag; before the first chart, open for a clock or transit horoscope.
  bool isTimerOpen() const;

  // ---- operations
  // Shows the horoscope and publishes a selected state (a plain loaded one with skipNavigation). A natal
  // horoscope keeps a shown transit chart; any other type opens without it. A failure of the calculation fails
  // the future and publishes nothing.
  QFuture<void> selectHoroscope(const THoroscope& horoscope, const THoroscopeConfiguration& configuration,
                                const THoroscopeTheme& theme, TChartSelectOptions options = {});
  // Replaces the given inputs, recalculates and publishes a plain loaded state. A failure of the calculation
  // fails the future and publishes nothing.
  QFuture<void> setData(TChartDataInputs inputs = {});

  // The operations below start their recalculation and return at once (the time bar's auto-repeat calls them
  // without waiting). A failure of the calculation is reported through the error service and the chart shown
  // before stays, with the values it was made from.
  void setTransitHoroscope(const QString& location, bool locationUnknown, const TAstroDateTime& timeStamp,
                           bool timeUnknown, const QString& timezone, double latitude, double longitude);
  void setTransitView();
  void setNatalView();
  void setTransitTime(const TAstroDateTime& timeStamp);
  // Ends when the chart of the new time is published (or dropped); never fails.
  QFuture<void> setHoroscopeTime(const TAstroDateTime& timeStamp);

  void toggleTimer();
  // Empties the chart; the configuration, the theme and the numbering stay. A recalculation still running
  // publishes nothing.
  void clear();
  // Makes the transit chart (a transit horoscope for now when there is none) and its aspects. Publishes
  // nothing; needs a configuration and a main chart.
  void calculateTransitChartData();

 signals:
  // A horoscope handed in through setData (an edited record) or selected without navigation is now shown; a
  // time step is no such hand-over.
  // The time steppers follow it, so the time bar never shows or saves another horoscope's moment.
  void horoscopeHanded(const THoroscope& horoscope, const std::optional<THoroscope>& transitHoroscope);

 protected:
  // The draw records of the current working values; absent when one they need is missing.
  virtual QFuture<std::optional<TRenderData>> calculateRenderData();

 private:
  struct TWorkingValues {
    std::optional<THoroscope> horoscope;
    std::optional<THoroscope> transitHoroscope;
    std::optional<THoroscopeConfiguration> configuration;
    std::optional<THoroscopeTheme> theme;
    std::optional<TChartData> mainChartData;
    std::optional<TChartData> secondaryChartData;
    std::optional<TAspectData> aspectData;
    std::optional<TAspectData> transitAspectData;
    std::optional<TWeightData> weightData;
  };
  // An accepted recalculation: its draw records and the working values they were made from.
  struct TSetDataResult {
    TRenderData renderData;
    TWorkingValues values;
    qint64 generation = 0;
  };

  void build();
  // Follows the stored row of the shown horoscope: once seen, its deletion empties the chart.
  void followShownHoroscope();
  // A change of the shown horoscope's stored row: the chart takes the stored record.
  void followStoredHoroscope(const THoroscope& stored);
  // Stores the inputs and calculates synchronously (a failure throws, with the working values restored), then
  // waits for the draw records; absent when the result is not the newest or has no records.
  QFuture<std::optional<TSetDataResult>> recalculate(TChartDataInputs inputs,
                                                     std::optional<TChartData> mainChartData);
  // Publishes an accepted recalculation as a plain loaded state; announces the horoscope when one was handed in.
  QFuture<void> publishRecalculation(QFuture<std::optional<TSetDataResult>> recalculation,
                                     bool horoscopeHandedIn = false);
  // Absent when the result lacks a value a loaded state needs.
  std::optional<TChartLoadedState> loadedStateOf(const TSetDataResult& result) const;
  // Runs an operation nobody waits for: a failure is reported and the working values are restored.
  QFuture<void> runUnawaited(const std::function<QFuture<void>()>& operation);

  std::shared_ptr<TImageRepository> m_imageRepository;
  std::shared_ptr<TErrorService> m_err;
  std::shared_ptr<TNotifier<TAuthenticationState>> m_authentication;
  TWorkingValues m_work;
  qint64 m_generation = 0;
  bool m_watchedGuest = false;
  QString m_watchedUserId;
  TStoredHoroscopeSource m_storedHoroscope;
  std::unique_ptr<TStoredHoroscopeWatch> m_storedWatch;
  QString m_followedId;
  bool m_followedSeenStored = false;
  // The stored record the chart last took (at first the one it was shown with).
  std::optional<THoroscope> m_followedRecord;
};

extern const TProvider<ChartNotifier> chartProvider;
