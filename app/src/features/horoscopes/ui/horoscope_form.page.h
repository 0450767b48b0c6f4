// The add and edit pages around the horoscope form. Each has a form state holder of its own, initialised after
// its first frame, validates on submit, and awaits the write: a failure keeps the page open with its values.
#pragma once

#include <QPointer>
#include <optional>

#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/navigatable_page.widget.h"
#include "features/horoscopes/data/horoscope.model.h"

class HoroscopeFormNotifier;
class HoroscopeNotifier;
class NavigatorNotifier;
class THoroscopeForm;
struct TAuthenticationState;
template <class S>
class TNotifier;

class GooglePlacesNotifier;
class TimezoneSelectionNotifier;

struct THoroscopePageDependencies {
  HoroscopeFormNotifier* form = nullptr;  // the page's own when absent
  GooglePlacesNotifier* places = nullptr;  // the global ones when absent
  TimezoneSelectionNotifier* timezones = nullptr;
  TNotifier<TAuthenticationState>* authentication = nullptr;
  // Whether the window is desktop-sized; the screen holder's answer when absent.
  std::function<bool()> isDesktop;
  // The edit page's time-edit mode (opened from the chart's time bar): the edited copy goes here and nothing
  // is stored.
  std::function<void(const THoroscope& edited)> timerEdit;
};

class TAddHoroscopeView : public TNavigatablePage {
  Q_OBJECT
 public:
  TAddHoroscopeView(HoroscopeNotifier* horoscopes, std::optional<THoroscope> horoscope, NavigatorNotifier* navigator,
                    THoroscopePageDependencies dependencies = {}, QWidget* parent = nullptr);

  THoroscopeForm* form() const { return m_form; }
  // Validates, builds the new horoscope from the form and stores it; resolves true once stored.
  QFuture<bool> submit();

 protected:
  // The first field takes the focus when the page first shows.
  void showEvent(QShowEvent* event) override;

 private:
  bool shouldPopAfterAdd(const THoroscope& added) const;

  QPointer<HoroscopeNotifier> m_horoscopes;
  HoroscopeFormNotifier* m_formState;
  THoroscopePageDependencies m_dependencies;
  THoroscopeForm* m_form = nullptr;
  bool m_focused = false;
};

class TAddHoroscopePage : public QWidget {
  Q_OBJECT
 public:
  TAddHoroscopePage(HoroscopeNotifier* horoscopes, std::optional<THoroscope> horoscope = std::nullopt,
                    NavigatorNotifier* navigator = nullptr, THoroscopePageDependencies dependencies = {},
                    QWidget* parent = nullptr);
  TAddHoroscopeView* view() const { return m_view; }

 private:
  TAddHoroscopeView* m_view;
};

class TEditHoroscopeView : public TNavigatablePage {
  Q_OBJECT
 public:
  TEditHoroscopeView(HoroscopeNotifier* horoscopes, THoroscope horoscope, NavigatorNotifier* navigator,
                     THoroscopePageDependencies dependencies = {}, QWidget* parent = nullptr);

  THoroscopeForm* form() const { return m_form; }
  QFuture<bool> submit();

 private:
  QPointer<HoroscopeNotifier> m_horoscopes;
  THoroscope m_horoscope;
  HoroscopeFormNotifier* m_formState;
  THoroscopeForm* m_form = nullptr;
  std::function<void(const THoroscope& edited)> m_timerEdit;
};

class TEditHoroscopePage : public QWidget {
  Q_OBJECT
 public:
  TEditHoroscopePage(HoroscopeNotifier* horoscopes, THoroscope horoscope, NavigatorNotifier* navigator = nullptr,
                     THoroscopePageDependencies dependencies = {}, QWidget* parent = nullptr);
  TEditHoroscopeView* view() const { return m_view; }

 private:
  TEditHoroscopeView* m_view;
};
