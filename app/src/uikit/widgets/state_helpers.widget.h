// Widgets that tie a screen to a lifecycle, a timer or the global loading state.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;
class LoadingNotifier;
class TTimer;
class TText;

// Runs its callback once, before its child is first shown; rebuilds do not run it again.
class TLifeCycle : public QWidget {
  Q_OBJECT
 public:
  TLifeCycle(std::function<void()> onInit, QWidget* child, QWidget* parent = nullptr);
};

// Shows a loading view (a centred spinner unless given) for 30 s after it is created, then its child.
// Removing it earlier leaves no timer behind.
class TTimeoutBuilder : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTimeoutMs = 30000;

  explicit TTimeoutBuilder(QWidget* child, QWidget* loading = nullptr, int timeoutMs = kTimeoutMs,
                           QWidget* parent = nullptr);
  bool hasTimedOut() const { return m_timedOut; }
  QWidget* shown() const;

 private:
  QStackedLayout* m_stack;
  QWidget* m_child;
  QWidget* m_loading;
  TTimer* m_timer;
  bool m_timedOut = false;
};

// For one loading key: its error text (centred) when one is stored, else a spinner while it loads,
// else the child.
class TLoadable : public QWidget {
  Q_OBJECT
 public:
  TLoadable(QString key, QWidget* child, LoadingNotifier* loading = nullptr, QWidget* parent = nullptr);
  QWidget* shown() const;
  TText* errorText() const { return m_error; }

 private:
  void apply();

  QString m_key;
  LoadingNotifier* m_loading;
  QStackedLayout* m_stack;
  QWidget* m_child;
  QWidget* m_spinner;
  TText* m_error;
};

// While a global operation runs, covers the application with a layer and a centred spinner that takes all
// mouse and keyboard input, so nothing below can be used.
class TGlobalLoadable : public QWidget {
  Q_OBJECT
 public:
  explicit TGlobalLoadable(QWidget* child, LoadingNotifier* loading = nullptr, QWidget* parent = nullptr);
  bool isBlocking() const;
  QWidget* layer() const { return m_layer; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();

  LoadingNotifier* m_loading;
  QWidget* m_child;
  QWidget* m_layer;
  QPointer<QWidget> m_previousFocus;
};
