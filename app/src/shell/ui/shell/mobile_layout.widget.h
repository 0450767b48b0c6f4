// The narrow-window shell: one pane at a time, the current branch over a bottom bar. On the chart route the
// bar switches between the chart pages; a page pushed above the chart page takes the whole window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shell/ui/shell/shell_screens.h"

class AppSettingsNotifier;
class NavigatorNotifier;
class QVBoxLayout;
class TNavigationShell;

class TMobileLayout : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { branch, chart, pushedPage };

  using Dependencies = TShellLayoutDependencies;

  TMobileLayout(TNavigationShell* shell, Dependencies dependencies = {}, QWidget* parent = nullptr);

  TNavigationShell* takeShell();
  Mode mode() const { return m_mode; }
  // The bottom bar shown now, or null.
  QWidget* bottomBar() const { return m_bar; }

 private:
  void refresh();

  Dependencies m_deps;
  QPointer<TNavigationShell> m_shell;
  QVBoxLayout* m_layout;
  QWidget* m_body = nullptr;
  QPointer<QWidget> m_bar;
  QPointer<QWidget> m_panel;
  Mode m_mode = Mode::branch;
  bool m_built = false;
  bool m_fullscreen = false;
};
