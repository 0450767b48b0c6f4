// The side panel's current page on a plain surface, optionally in a panel card; and the registration of the
// chart feature's screens under the side-panel pages' names.
#pragma once

#include <QPointer>
#include <QWidget>

class NavigatorNotifier;

class TChartShellView : public QWidget {
  Q_OBJECT
 public:
  explicit TChartShellView(bool inPanelCard, NavigatorNotifier* navigator = nullptr, QWidget* parent = nullptr);

  QWidget* page() const { return m_page; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  bool m_inPanelCard;
  QPointer<NavigatorNotifier> m_navigator;
  QWidget* m_holder = nullptr;
  QPointer<QWidget> m_page;
  const void* m_shownPage = nullptr;
};

// The chart page shows the wheel area; the aspects, positions, weights and info pages the panels.
void registerChartScreens();
