// Makes holding a step button repeat its step: 300 ms after the press the repeats begin, one every 100 ms,
// until the release. The single step of a click remains the button's own action. Holding Space on the
// focused button repeats the same way.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class TTimer;

class TGestureDetector : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInitialDelayMs = 300;
  static constexpr int kRepeatIntervalMs = 100;

  TGestureDetector(QWidget* child, std::function<void()> onRepeat, int initialDelayMs = kInitialDelayMs,
                   int repeatIntervalMs = kRepeatIntervalMs, QWidget* parent = nullptr);

  bool isRepeating() const;
  QWidget* child() const { return m_child; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pressed();
  void cancel();

  QPointer<QWidget> m_child;
  std::function<void()> m_onRepeat;
  int m_initialDelayMs;
  int m_repeatIntervalMs;
  TTimer* m_delay;
  TTimer* m_repeat;
};
