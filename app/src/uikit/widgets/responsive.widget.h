// Layouts that switch with the screen class (desktop, tablet, small; see TScreenState).
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

class QStackedLayout;
class QVBoxLayout;
class ScreenNotifier;

// The desktop widget on desktop screens, the mobile widget on all others (tablets included).
class TResponsive : public QWidget {
  Q_OBJECT
 public:
  TResponsive(QWidget* mobile, QWidget* desktop, ScreenNotifier* screen = nullptr, QWidget* parent = nullptr);
  QWidget* shown() const;

 private:
  void apply();

  ScreenNotifier* m_screen;
  QStackedLayout* m_stack;
  QWidget* m_mobile;
  QWidget* m_desktop;
};

// The child 300 wide (or as wide as given) in a horizontal scroll view whose scroll bar always shows.
class TScrollableScreen : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 300;
  explicit TScrollableScreen(QWidget* child, int minimumWidth = kMinimumWidth, QWidget* parent = nullptr);
  QWidget* child() const { return widget(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int m_minimumWidth;
};

// Builds the layout of the screen class anew whenever the class changes: desktop, tablet (the mobile
// builder when there is no tablet one), small; narrower than 300 the mobile layout 300 wide, scrolling.
class TResponsiveScreen : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget*(QSize constraints)>;

  TResponsiveScreen(Builder mobile, Builder tablet, Builder desktop, ScreenNotifier* screen = nullptr,
                    QWidget* parent = nullptr);
  QWidget* shown() const { return m_shown; }

 private:
  void rebuild();

  Builder m_mobile;
  Builder m_tablet;
  Builder m_desktop;
  ScreenNotifier* m_screen;
  QVBoxLayout* m_layout;
  QPointer<QWidget> m_shown;
};
