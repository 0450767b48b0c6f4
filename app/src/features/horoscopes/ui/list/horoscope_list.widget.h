// The content of the horoscope list screen, decided on every change of the list state, the configuration or
// the theme: the loading view, one of the three locked views with its repair action, the empty view, or the
// rows (with a note when a few rows could not be opened).
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/chart/domain/chart_data.h"
#include "features/horoscopes/data/horoscope.model.h"

class HoroscopeNotifier;
class QListWidget;
class QStackedLayout;
class QVBoxLayout;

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

  static THoroscopeListEnvironment fromServices();
};

class THoroscopeList : public QWidget {
  Q_OBJECT
 public:
  enum class Content { loading, keyUnavailable, syncedLocked, localLocked, empty, list };

  explicit THoroscopeList(HoroscopeNotifier* horoscopeBloc, THoroscopeListEnvironment environment = THoroscopeListEnvironment::fromServices(),
                          QWidget* parent = nullptr);

  Content content() const { return m_content; }
  QListWidget* listView() const { return m_list; }
  QWidget* contentWidget() const { return m_current; }
  // The rows built so far (rows are made as they scroll into view).
  QList<QWidget*> builtRows() const;

  // Row actions.
  void onTap(const THoroscope& horoscope, const std::optional<TChartData>& chartData);
  void onLongPress(const THoroscope& horoscope);

  // Repair actions; each ends by reloading the list (the deletions only when they deleted something).
  QFuture<void> onRetryFetchKey();
  QFuture<void> onClearCache();
  QFuture<void> onResetLocalDatabase();
  QFuture<void> onDeleteLocalInaccessibleData();
  QFuture<void> onDeleteSyncedInaccessibleData();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* buildLockedView(char32_t icon, QWidget* actions, bool contact, int descriptionKey);
  void buildVisibleRows();
  QFuture<bool> confirmDeletion(int kind);

  QPointer<HoroscopeNotifier> m_bloc;
  THoroscopeListEnvironment m_env;
  QVBoxLayout* m_layout;
  QPointer<QWidget> m_current;
  QListWidget* m_list = nullptr;
  QList<THoroscope> m_rows;
  Content m_content = Content::loading;
};
