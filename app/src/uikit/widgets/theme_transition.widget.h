// A change of the light/dark mode fades in over 200 ms: a picture of the window's content in the old mode lies
// over the content and fades out while the content below already shows the new mode. It lets every pointer
// through, so the user never waits for it.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

class QVariantAnimation;

class TThemeTransition : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 200;

  // Pictures `root`, runs `change` (which switches the mode) and fades the picture out over `root`. An
  // unshown root just changes. The transition removes itself at the end; a new one replaces a running one.
  static TThemeTransition* run(QWidget* root, const std::function<void()>& change);
  // The transition over `root` while it runs, else null.
  static TThemeTransition* of(const QWidget* root);

  // How much of the old mode still shows: 1 at the start, 0 at the end.
  double opacity() const { return m_opacity; }
  QVariantAnimation* animation() const { return m_animation; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TThemeTransition(QWidget* root, QPixmap picture);

  QPixmap m_picture;
  QVariantAnimation* m_animation;
  double m_opacity = 1;
};
