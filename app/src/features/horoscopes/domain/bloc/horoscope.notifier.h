// Holds the user's horoscope list: follows the repository's live list once the configuration and the theme
// have loaded, calculates and caches each horoscope's chart data under the current configuration, applies the
// filters, the search text and the sort, keeps the selection, and adds, updates and deletes with a message for
// each. It starts afresh (list, cache, filters, search and sort) for every other signed-in user id.
#pragma once

#include <QFuture>
#include <QHash>
#include <array>
#include <vector>
#include <functional>
#include <memory>
#include <optional>

#include "features/horoscopes/domain/bloc/horoscope.state.h"
#include "features/horoscopes/domain/horoscope_data.cache.h"
#include "astro/settings/horoscope_settings.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class TErrorService;
class THoroscopeRepository;
class THoroscopesWatch;
class TPowerSyncDataSource;
class TUserEncryptionKeyRepository;
class QThreadPool;
struct TAuthenticationState;
struct THoroscopeConfigurationState;
struct THoroscopeThemeState;

// The pool the list's charts are calculated on, one thread per core.
QThreadPool& horoscopeChartPool();

// The horoscopes that the enabled filters let through, of those with cached chart data, in list order. The
// filters feature makes it from its filters and groups; without one nothing is hidden.
using THoroscopeFilterPass = std::function<QList<THoroscope>(
    const THoroscopeConfiguration& configuration, const THoroscopeDataCache& cache, const QList<THoroscope>& horoscopes)>;

// What must be ready before the list is read (for an account: its keyring and a first synchronisation). Never
// fails; an empty function waits for nothing.
using THoroscopeListPrerequisites = std::function<QFuture<void>()>;

class HoroscopeNotifier : public TNotifier<THoroscopeState> {
  Q_OBJECT
 public:
  HoroscopeNotifier(std::shared_ptr<THoroscopeRepository> repository, std::shared_ptr<TErrorService> errorService,
                    std::shared_ptr<TNotifier<THoroscopeConfigurationState>> configuration,
                    std::shared_ptr<TNotifier<THoroscopeThemeState>> theme,
                    std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                    THoroscopeListPrerequisites prerequisites = {}, QObject* parent = nullptr);
  ~HoroscopeNotifier() override;

  // ---- queries
  const QString& searchQuery() const { return m_searchText; }
  void setSearchQuery(const QString& text) { m_searchText = text; }
  bool isHoroscopeSelected(const THoroscope& horoscope) const;
  // The cached chart data, calculated with the configuration first when the cache has none (a failure is
  // only logged).
  std::optional<TChartData> getChartData(const THoroscope& horoscope, const THoroscopeConfiguration& configuration);
  // Every horoscope of the last list, whatever the filters and the search show.
  const QList<THoroscope>& allHoroscopes() const { return m_allHoroscopes; }
  const THoroscopeDataCache& dataCache() const { return m_dataCache; }
  const std::optional<THoroscopeConfiguration>& calculationConfiguration() const { return m_calculationConfiguration; }

  // The luminaries every cached chart holds: the Sun for the tiles and the sign sorts, and those the filters
  // read. An opened chart calculates the rest.
  TLuminarySet listBodies() const;
  // Whether charts are being calculated in the background.
  bool isCalculating() const { return m_passRunning; }

  // ---- list operations
  // `bodies`: the luminaries the filters read (every one when not given); cached charts are extended first.
  void updateFilter(THoroscopeFilterPass filters, std::optional<TLuminarySet> bodies = std::nullopt);
  // The active criterion again flips the direction; another one starts ascending.
  void updateSortCriteria(THoroscopeSortCriteria criteria);
  // Search mode on or off; the search text is emptied either way.
  void updateIsSearching(bool on);
  void clearSearchQuery();
  // The search field calls it on every change of its text.
  void updateSearchQuery(const QString& text);
  void selectHoroscope(const THoroscope& horoscope);
  void deselectHoroscope(const THoroscope& horoscope);
  void clearSelectedHoroscopes();
  // Reads the stored list once and processes it like a new list.
  QFuture<void> refreshList();

  // ---- data operations: a failure is shown through the error service; the answer tells whether it worked.
  QFuture<bool> addHoroscope(const THoroscope& horoscope);
  // All or none, in one transaction (an import): `progress` as THoroscopeRepository::createHoroscopes. The
  // answer: true when stored, false when `progress` stopped it (nothing stored), absent after a failure
  // (shown). The caller tells the user what was stored.
  QFuture<std::optional<bool>> addHoroscopes(const QList<THoroscope>& horoscopes,
                              std::function<bool(qsizetype written, qsizetype total)> progress = {});
  QFuture<bool> updateHoroscope(const THoroscope& horoscope);
  QFuture<bool> deleteHoroscope(const THoroscope& horoscope);
  QFuture<bool> deleteAllHoroscopes();
  // One after the other; after a failure the selection keeps exactly those not deleted.
  QFuture<bool> deleteSelectedHoroscopes();

 private:
  void build();
  void dispose();
  void tryInitOrRecalculate();
  void setCalculationConfiguration(const THoroscopeConfiguration& configuration);
  void initializeStream();
  void listenToHoroscopes();
  void processList(const QList<THoroscope>& list);
  // Calculates every horoscope of the list without an entry on the worker pool, then filters, searches, sorts
  // and publishes the calculated list. A pass asked for while one runs follows it; only the last publishes.
  void requestPass();
  void runPass();
  // The first list is shown (searched and sorted) while its charts are calculated.
  void publishWhileFilling();
  void finishPass(std::exception_ptr firstFailure);
  void publishList();
  void calculateChartData(const THoroscope& horoscope, const THoroscopeConfiguration& configuration);
  QList<THoroscope> applyFilters() const;
  // Search and sort, falling back silently to the list as it is.
  QList<THoroscope> shownFrom(const QList<THoroscope>& filtered);
  QList<THoroscope> searchAndSortHoroscopes(const QList<THoroscope>& list);
  QList<THoroscope> sortHoroscopes(const QList<THoroscope>& list);
  // Aries 1 … Pisces 12 of the factor in the horoscope's chart; -1 without chart data or sign.
  const TChartData* sortChart(const THoroscope& horoscope);
  static int signNumber(const TChartData* chart, bool ascendant);
  // The key of each horoscope of `list` under the active criterion, ascending in the criterion's ascending
  // order; worked out once per list (names, moments) or per change of the cache (signs).
  std::vector<qint64> sortKeysOf(const QList<THoroscope>& list);
  std::vector<qint64> sortKeysFor(const QList<THoroscope>& list, THoroscopeSortCriteria criteria);
  qint64 sortKeyOf(const THoroscope& horoscope, THoroscopeSortCriteria criteria);
  // Every key is worked out again when next needed; only the signs, for a change of the cache.
  void forgetSortKeys();
  void forgetSignKeys() { m_sortKeysReady[int(THoroscopeSortCriteria::sunSign)] = m_sortKeysReady[int(THoroscopeSortCriteria::ascendantSign)] = false; }
  // Deletes the horoscopes from `index` on, one after the other, taking each deleted one from `remaining`.
  QFuture<void> deleteEach(QList<THoroscope> horoscopes, qsizetype index, std::shared_ptr<QList<THoroscope>> remaining,
                           int build);

  std::shared_ptr<THoroscopeRepository> m_repository;
  std::shared_ptr<TErrorService> m_err;
  std::shared_ptr<TNotifier<THoroscopeConfigurationState>> m_configuration;
  std::shared_ptr<TNotifier<THoroscopeThemeState>> m_theme;
  std::shared_ptr<TNotifier<TAuthenticationState>> m_authentication;
  THoroscopeListPrerequisites m_prerequisites;

  QString m_userId;
  int m_build = 0;  // a result that belongs to an earlier build is dropped
  std::optional<THoroscopeConfiguration> m_calculationConfiguration;
  THoroscopeDataCache m_dataCache;
  QList<THoroscope> m_allHoroscopes;
  THoroscopeSortCriteria m_activeSortCriteria = THoroscopeSortCriteria::name;
  THoroscopeSortDirection m_activeSortDirection = THoroscopeSortDirection::ascending;
  bool m_searchActive = false;
  QString m_searchText;
  THoroscopeFilterPass m_filters;
  TLuminarySet m_filterBodies;
  bool m_passRunning = false;
  bool m_passPending = false;
  QList<THoroscope> m_filteredHoroscopes;
  // The sort keys of m_allHoroscopes, per criterion (by list index), and where each horoscope stands in that
  // list, by its record's identity (copies share it; no text is hashed).
  std::array<std::vector<qint64>, 5> m_sortKeys;
  std::array<bool, 5> m_sortKeysReady{};
  QHash<const void*, qsizetype> m_listIndexOf;
  bool m_isInitialized = false;
  std::unique_ptr<THoroscopesWatch> m_horoscopeSubscription;
};

// For a signed-in account: its keyring, then a first synchronisation (bounded by the data source). A guest
// waits for nothing. Failures are logged and the list starts anyway.
QFuture<void> waitForHoroscopePrerequisites(const std::shared_ptr<TPowerSyncDataSource>& db,
                                            const std::shared_ptr<TUserEncryptionKeyRepository>& keyring);

extern const TProvider<HoroscopeNotifier> horoscopeProvider;
