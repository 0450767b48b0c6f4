// The application's progress spinner: an arc in the primary colour turning on a faint track.
#pragma once

#include <QWidget>

class QVariantAnimation;

class TLoadingIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit TLoadingIndicator(int size = 40, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {m_size, m_size}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVariantAnimation* m_spin;
  int m_size;
  double m_phase = 0;
};
