// The content of the horoscope list screen, decided on every change of the list state, the configuration or
// the theme: the loading view, one of the three locked views with its repair action, the empty view, or the
// rows (with a note when a few rows could not be opened). The rows are a list view over the state's shown
// horoscopes; a new state with the same content keeps the view and its place, and only the rows on screen
// are painted.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "astro/chart/chart_data.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "astro/settings/horoscope_settings.h"

class HoroscopeNotifier;
class QVBoxLayout;
class THoroscopeListModel;
class THoroscopeListView;
class TRefreshIndicator;

// What the list reads of the encryption health and the account, and the repair actions it offers; by
// default the services of the global container.
struct THoroscopeListEnvironment {
  std::function<bool()> isAccount;  // signed in with an account, not a guest
  std::function<bool()> hasUserKey;
  std::function<bool()> userMostlyFailing;
  std::function<bool()> userPartial;
  std::function<bool()> localMostlyFailing;
  std::function<bool()> localPartial;
  std::function<QFuture<void>()> fetchAndCacheKey;
  std::function<QFuture<void>()> userSanityCheck;
  std::function<QFuture<void>()> clearSyncedCache;
  std::function<QFuture<void>()> resetLocalData;
  std::function<QFuture<int>()> deleteLocalInaccessibleData;
  std::function<QFuture<int>()> deleteSyncedInaccessibleData;
  std::function<void()> contactUs;
  // The staff's debug switches (false when absent): they force the exceptional views and notes.
  std::function<bool(const QString& key)> debugSwitch;

  static THoroscopeListEnvironment fromServices();
};

class THoroscopeList : public QWidget {
  Q_OBJECT
 public:
  enum class Content { loading, keyUnavailable, syncedLocked, localLocked, empty, list };

  explicit THoroscopeList(HoroscopeNotifier* horoscopes, THoroscopeListEnvironment environment = THoroscopeListEnvironment::fromServices(),
                          QWidget* parent = nullptr);

  Content content() const { return m_content; }
  // The rows while the content is the list, else null.
  THoroscopeListView* listView() const;
  THoroscopeListModel* model() const { return m_model; }
  QWidget* contentWidget() const { return m_current; }
  TRefreshIndicator* refreshIndicator() const { return m_refresh; }

  // Row actions.
  void onTap(const THoroscope& horoscope, const std::optional<TChartData>& chartData);
  void onLongPress(const THoroscope& horoscope);
  // Keyboard and pointer actions on a row of the view.
  void openRow(int row);
  void toggleRow(int row);
  // The rows from `anchor` to `row` join the selection; rows an earlier extension from the same anchor took
  // that are outside the range leave it.
  void extendSelection(int anchor, int row);

  // Repair actions; each ends by reloading the list (the deletions only when they deleted something).
  QFuture<void> onRetryFetchKey();
  QFuture<void> onClearCache();
  QFuture<void> onResetLocalDatabase();
  QFuture<void> onDeleteLocalInaccessibleData();
  QFuture<void> onDeleteSyncedInaccessibleData();

 private:
  enum class Note { none, local, synced };

  void rebuild();
  QWidget* buildLockedView(char32_t icon, QWidget* actions, bool contact, int descriptionKey);
  QWidget* buildContactButton(QWidget* parent);
  QWidget* buildRows(Note note);
  // The list state's shown horoscopes and selection into the model and the selection model.
  void showState();
  void showSelection();
  const TChartData* chartDataFor(const THoroscope& horoscope);
  QFuture<bool> confirmDeletion(int kind);
  // Reloads the list once the work has succeeded, while this list lives.
  QFuture<void> refreshListAfter(QFuture<void> work);
  QFuture<void> deleteInaccessibleData(int kind, std::function<QFuture<int>()> deletion);

  QPointer<HoroscopeNotifier> m_horoscopes;
  THoroscopeListEnvironment m_env;
  QVBoxLayout* m_layout;
  QPointer<QWidget> m_current;
  THoroscopeListModel* m_model;
  QPointer<THoroscopeListView> m_list;
  TRefreshIndicator* m_refresh;
  Note m_note = Note::none;
  Content m_content = Content::loading;
  THoroscopeConfiguration m_configuration;
  THoroscopeTheme m_theme;
  // Chart keys whose chart could not be calculated under the current configuration: not tried again on
  // every paint.
  QSet<QString> m_unavailable;
  // The rows the last Shift extension selected, and the anchor it started from (by id).
  QString m_extensionAnchor;
  QList<THoroscope> m_extended;
};
