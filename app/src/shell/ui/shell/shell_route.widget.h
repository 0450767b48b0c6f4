// The screen of every page inside the shell: the desktop or the mobile layout by the screen class, with
// the shell's listeners. It resets the chart side panel at its start and after every sign-in or start of
// guest mode (then asks once per account whether the guest data goes into it), and reacts to the screen
// class, the selected chart, the loaded chart settings and received share links; a shared chart is offered
// for the user's list.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include "features/chart/domain/bloc/chart.state.h"
#include "shell/ui/router/router_view.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"

class TRouter;
class TCopyLocalDataCheck;

// "Add horoscope": whether a chart opened from a share link goes into the user's list (closed with true on Yes).
class TAddSharedHoroscopeDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit TAddSharedHoroscopeDialog(QWidget* parent = nullptr);
};

class TShellRoute : public QWidget {
  Q_OBJECT
 public:
  explicit TShellRoute(TRouter* router, QWidget* parent = nullptr);
  ~TShellRoute() override;

  TNavigationShell* navigationShell() const { return m_shell; }
  QWidget* layoutWidget() const { return m_layoutWidget; }
  bool isDesktopLayout() const { return m_desktopLayout.value_or(false); }
  int generation() const { return m_generation; }

 protected:
  // Escape leaves the full-screen chart, wherever the focus is in the window; a dialog or sheet goes first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateLayout();
  void onAuthentication();
  // Without the assistant's access its pages leave the chart's panel.
  void leaveAssistant();
  void initialize();
  void onScreen();
  void onChart();
  void onChartSelected(const TChartSelectedState& selected);
  void onTheme();
  void onConfiguration();
  void onAppLink();
  void showImportDialog(const THoroscope& horoscope);

  TRouter* m_router;
  QPointer<TNavigationShell> m_shell;
  QPointer<QWidget> m_layoutWidget;
  std::optional<bool> m_desktopLayout;
  // Sign-in key: guest flag and user id.
  std::optional<std::pair<bool, QString>> m_signInKey;
  bool m_initializeScheduled = false;
  int m_generation = 0;
  std::optional<bool> m_lastDesktop;
  TChartState m_lastChart;
  bool m_lastThemeLoaded = false;
  TCopyLocalDataCheck* m_copyCheck = nullptr;
};
