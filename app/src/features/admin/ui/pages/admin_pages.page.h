// The staff's gallery of the account pages that only mail links reach, each in a preset outcome, and the
// viewer that shows one of them (also over the whole window).
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class TIconButton;

struct TAdminGalleryEntry {
  QString title;
  std::function<QWidget*(QWidget* parent)> page;
};

struct TAdminGalleryGroup {
  QString title;
  QList<TAdminGalleryEntry> entries;
};

QList<TAdminGalleryGroup> adminGalleryGroups();

class TAdminPagesPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminPagesPage(QWidget* parent = nullptr);
};

class TAdminPageViewerPage : public QWidget {
  Q_OBJECT
 public:
  TAdminPageViewerPage(std::function<QWidget*(QWidget* parent)> page, QString title, QWidget* parent = nullptr);

  bool isFullscreen() const { return m_fullscreen; }
  // On: the page again over the whole window; off (or Escape there): back to this viewer.
  void toggleFullscreen();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildPageView(QWidget* parent);

  std::function<QWidget*(QWidget* parent)> m_page;
  QString m_title;
  bool m_fullscreen = false;
  QPointer<QWidget> m_overlay;
  QList<QPointer<TIconButton>> m_toggles;
};
