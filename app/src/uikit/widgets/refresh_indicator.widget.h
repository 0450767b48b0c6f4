// Pull-to-refresh: a round indicator that comes down over the top of its host while the user pulls the list
// past its top (a drag of TDraggableScrollBehavior or a touchpad's scroll) and fills its arc as the pull
// nears the trigger distance. Let go beyond it, the indicator turns while the refresh runs and goes once the
// refresh's future has finished; let go before it, the indicator goes back. F5 refreshes the shown host the
// same way. The content below does not move.
#pragma once

#include <QFuture>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class TLoadingIndicator;

class TRefreshIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTriggerDistance = 80;  // the pull that refreshes when let go
  static constexpr int kMaxPull = 140;
  static constexpr int kSize = 40;
  static constexpr int kRefreshingTop = 24;  // where the indicator turns, below the host's top

  // Lays the indicator over `host` as its topmost child; `onRefresh` runs for every refresh, and the
  // indication lasts until its future has finished (failed or cancelled included).
  TRefreshIndicator(QWidget* host, std::function<QFuture<void>()> onRefresh);

  // The indicator laid over `host`, or null.
  static TRefreshIndicator* of(const QWidget* host);

  double pullExtent() const { return m_pull; }
  bool isRefreshing() const { return m_refreshing; }
  // Pulls further (positive) or back (negative), between 0 and kMaxPull.
  void pullBy(double distance);
  // Let go: refreshes when pulled as far as the trigger distance, else goes back.
  void releasePull();
  // Shows the indicator turning and refreshes; nothing while a refresh runs or while disabled.
  void refresh();

 signals:
  void refreshStarted();
  void refreshFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QWidget* m_host;
  std::function<QFuture<void>()> m_onRefresh;
  TLoadingIndicator* m_spinner;
  double m_pull = 0;
  bool m_refreshing = false;
};
