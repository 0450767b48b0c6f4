// The shared app bar: a leading button, a title that is not centred, and actions; 56 high.
#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

class TAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;

  // Navigation of the application shell: whether the page showing `context` can go back, and going back.
  // Without a shell nothing can pop.
  struct Navigation {
    std::function<bool(const QWidget* context)> canPop;
    std::function<void(QWidget* context)> pop;
  };
  static void setNavigation(Navigation navigation);
  static const Navigation& navigation();

  TAppBar(QWidget* title, QList<QWidget*> actions = {}, bool automaticallyImplyLeading = true,
          QWidget* leading = nullptr, std::optional<QMargins> actionsPadding = std::nullopt, QWidget* parent = nullptr);

  // An app bar whose leading widget is a back arrow: it calls onBackPressed, or pops the current page.
  static TAppBar* secondary(QWidget* context, QList<QWidget*> actions, QWidget* title,
                            std::function<void()> onBackPressed = {}, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QWidget* leading() const { return m_leading; }
  QWidget* title() const { return m_title; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildLeading();

  QHBoxLayout* m_layout;
  QPointer<QWidget> m_title;
  QPointer<QWidget> m_leading;
  QPointer<QWidget> m_automaticLeading;
  bool m_automaticallyImplyLeading;
};
