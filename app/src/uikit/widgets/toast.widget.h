// Toasts: small flat notes at the bottom centre of a window that close themselves after a while (the timer
// pauses while the pointer rests on a toast) or with their close button. Several stack upwards.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "core/locale/translatable.h"

class TTimer;
class TText;
class TIconButton;

class TToast : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { info, warning, error };
  enum class TimerState { running, paused, stopped, finished };

  static constexpr int kDefaultDurationMs = 3000;
  static constexpr int kMaximumWidth = 420;

  struct Options {
    QString title;
    QColor backgroundColor;
    QColor foregroundColor;
    Kind kind = Kind::info;
    int durationMs = kDefaultDurationMs;
  };

  // Shows a toast over the window of `context`.
  static TToast* show(QWidget* context, Options options);
  // The toasts shown over the window, oldest first.
  static QList<TToast*> toastsOver(const QWidget* window);

  TimerState timerState() const { return m_state; }
  const Options& options() const { return m_options; }
  TIconButton* closeButton() const { return m_close; }

  // Holds and resumes the closing timer (the pointer resting on the toast does this).
  void pauseTimer();
  void resumeTimer();
  // Closes the toast now, as its close button does.
  void dismiss();

  QSize sizeHint() const override;

 signals:
  void timerStateChanged(TToast::TimerState state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TToast(QWidget* window, Options options);
  void setTimerState(TimerState state);
  void finish(TimerState state);
  static void relayout(QWidget* window);

  Options m_options;
  TTimer* m_timer = nullptr;
  int m_remainingMs = 0;
  TimerState m_state = TimerState::running;
  quint64 m_sequence = 0;
  TIconButton* m_close = nullptr;
  TText* m_title = nullptr;
};
