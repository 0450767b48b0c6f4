// A page: the application's app bar with a title (and optional subtitle) over the body. A primary page has
// the plain app bar, which adds a back arrow only when the page can go back; a secondary page always has a
// back arrow that runs `onBack`, or goes back when none is given.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"

class TAppBar;

class TAppScaffold : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool primary = true;
    TTranslatable title;
    std::optional<TTranslatable> subtitle;
    QList<QWidget*> actions;
    QWidget* body = nullptr;
    std::function<void()> onBack;
  };

  explicit TAppScaffold(Options options, QWidget* parent = nullptr);

  TAppBar* appBar() const { return m_appBar; }
  QWidget* body() const { return m_body; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TAppBar* m_appBar = nullptr;
  QWidget* m_body = nullptr;
};
