// The horoscope list screen: the app bar over the list, with the round add button floating at the bottom
// right.
#pragma once

#include <QPointer>
#include <QWidget>

#include "features/horoscopes/ui/list/horoscope_list.widget.h"

// Declares the screen as three nested widgets: the page holds the view, and the view holds the app
// bar, the list and the add button. Children are made with their container as Qt parent, so the
// raw pointers here do not own them and the accessors' results last no longer than the view. The
// notifier belongs to someone else.
class HoroscopeNotifier;
class THoroscopesAppBar;

class TAddHoroscopeButton : public QWidget {
  Q_OBJECT
 public:
  // Distance from the view's right and bottom edges. Together with the button's height it must
  // stay below THoroscopeListView::kEndBand.
  static constexpr int kInset = 20;
  explicit TAddHoroscopeButton(HoroscopeNotifier* horoscopes, QWidget* parent = nullptr);
  void press();
  QSize sizeHint() const override { return {56, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // Becomes null by itself if the notifier is destroyed before the button.
  QPointer<HoroscopeNotifier> m_horoscopes;
  bool m_hovered = false;
};

class THoroscopesView : public QWidget {
  Q_OBJECT
 public:
  explicit THoroscopesView(HoroscopeNotifier* horoscopes = nullptr,
                           THoroscopeListEnvironment environment = THoroscopeListEnvironment::fromServices(),
                           QWidget* parent = nullptr);

  THoroscopesAppBar* appBar() const { return m_appBar; }
  THoroscopeList* list() const { return m_list; }
  TAddHoroscopeButton* addButton() const { return m_add; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Escape leaves the selection mode.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<HoroscopeNotifier> m_horoscopes;
  THoroscopesAppBar* m_appBar;
  THoroscopeList* m_list;
  TAddHoroscopeButton* m_add;
  // Stays null when no staff menu is supplied.
  QWidget* m_staffMenu = nullptr;
};

class THoroscopesPage : public QWidget {
  Q_OBJECT
 public:
  explicit THoroscopesPage(HoroscopeNotifier* horoscopes = nullptr, QWidget* parent = nullptr);
  THoroscopesView* view() const { return m_view; }

 private:
  THoroscopesView* m_view;
};
