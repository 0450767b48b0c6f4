// The wide-window shell: the current branch with the main rail on the left, the chart in the middle and
// the chart side panel with its rail on the right. Side panels collapse to their rails, resize by dragging
// their dividers, and float as overlays while collapsed; after every change the width rules run once the
// frame is drawn.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shell/ui/shell/shell_screens.h"

#include "shell/domain/shell/panel_constraints.h"

class AppSettingsNotifier;
class ChartNotifier;
class NavigatorNotifier;
class QHBoxLayout;
class QVariantAnimation;
class TNavigationRailPanel;
class TNavigationShell;
class TResizableDivider;
class TMainNavigationBar;
class TChartNavigationBar;

class TDesktopLayout : public QWidget {
  Q_OBJECT
 public:
  using Dependencies = TShellLayoutDependencies;

  TDesktopLayout(TNavigationShell* shell, Dependencies dependencies = {}, QWidget* parent = nullptr);
  ~TDesktopLayout() override;

  // Hands the navigation shell back before the layout goes.
  TNavigationShell* takeShell();

  TNavigationRailPanel* leftPanel() const { return m_leftPanel; }
  TNavigationRailPanel* rightPanel() const { return m_rightPanel; }
  TResizableDivider* leftDivider() const { return m_leftDivider; }
  TResizableDivider* rightDivider() const { return m_rightDivider; }
  QWidget* leftOverlay() const { return m_leftOverlay; }
  QWidget* rightOverlay() const { return m_rightOverlay; }
  QWidget* middle() const { return m_middle; }
  // The dim over the panes while a panel floats (shown only while it dims).
  QWidget* dim() const { return m_dim; }
  // The area the dim covers and where a press closes the overlays.
  QRect dimmedArea() const;
  bool isDimmed() const;

  // Runs the width rules now (they run after each frame by themselves).
  void enforcePanelConstraints();

  // The panes' widths ask for no window width: a narrower window makes the width rules shrink or collapse
  // the side panels, and below the desktop width the shell turns to the mobile layout.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool hasChart() const;
  void refresh();
  void rebuildDividers();
  void placeShell();
  void placeOverlays();
  void scheduleConstraints();
  void applyConstraints(bool previousLeftExpanded, bool previousRightExpanded);

  Dependencies m_deps;
  QPointer<TNavigationShell> m_shell;
  QHBoxLayout* m_row = nullptr;
  TNavigationRailPanel* m_leftPanel = nullptr;
  QWidget* m_leftContent = nullptr;
  TResizableDivider* m_leftDivider = nullptr;
  QWidget* m_middle = nullptr;
  TResizableDivider* m_rightDivider = nullptr;
  TNavigationRailPanel* m_rightPanel = nullptr;
  QWidget* m_dim = nullptr;
  QVariantAnimation* m_dimAnimation = nullptr;
  QWidget* m_leftOverlay = nullptr;
  QWidget* m_leftOverlayContent = nullptr;
  QWidget* m_rightOverlay = nullptr;
  double m_leftMaximum = -1;
  double m_rightMaximum = -1;
  bool m_alternation = false;
  bool m_previousLeftExpanded = true;
  bool m_previousRightExpanded = false;
  bool m_hasPrevious = false;
  bool m_constraintsScheduled = false;
  bool m_leftOverlayShown = false;
  bool m_rightOverlayShown = false;
};
