// The sign-in page ("/login"): the logo, the welcome texts, the sign-in form and the way to the sign-up
// page, in the account page frame. On first show it pre-fills the last used sign-in address.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/locale/translatable.h"

class AppSettingsNotifier;
class LoginFormNotifier;
class ScreenNotifier;
class TAppLogo;
class TAppSettingsRepository;
class TAuthenticationActions;
class TAuthenticationScaffold;
class TLoginForm;
class TText;
class QVBoxLayout;
class RegisterFormNotifier;

// What the account pages are built from; every member left out is read from the service container.
struct TAuthenticationPageDeps {
  TAuthenticationActions* authentication = nullptr;
  AppSettingsNotifier* settings = nullptr;
  ScreenNotifier* screen = nullptr;
  LoginFormNotifier* loginForm = nullptr;
  RegisterFormNotifier* registerForm = nullptr;
  TAppSettingsRepository* settingsRepository = nullptr;
};

// The logo and the welcome texts take their sizes from the width the frame grants the content.
class TAuthenticationColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 400;
  static constexpr double kLogoShare = 0.4;

  TAuthenticationColumn(QWidget* parent = nullptr);
  TAppLogo* logo() const { return m_logo; }
  // A welcome text in the headline or title rule of the content width.
  TText* addHeadline(TTranslatable text);
  TText* addTitle(TTranslatable text);
  // A title placed elsewhere that follows the title rule of this column's width.
  void adoptTitle(TText* title);
  void addWidget(QWidget* widget, int gapBefore);
  bool isWide() const { return width() >= kWideFrom; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyWidth();
  // The logo gives up height (down to kMinimumLogoHeight) so that the whole column fits the visible area.
  void fitLogo();
  static constexpr int kMinimumLogoHeight = 64;

  QPointer<QWidget> m_viewport;
  QVBoxLayout* m_layout;
  TAppLogo* m_logo;
  QList<TText*> m_headlines;
  QList<TText*> m_titles;
  std::optional<bool> m_appliedWide;
};

class TSignInView : public QWidget {
  Q_OBJECT
 public:
  explicit TSignInView(TAuthenticationPageDeps deps = {}, QWidget* parent = nullptr);
  TAuthenticationScaffold* scaffold() const { return m_scaffold; }
  TAuthenticationColumn* column() const { return m_column; }
  TLoginForm* form() const { return m_form; }

 private:
  TAuthenticationScaffold* m_scaffold;
  TAuthenticationColumn* m_column;
  TLoginForm* m_form;
};

class TSignInPage : public QWidget {
  Q_OBJECT
 public:
  explicit TSignInPage(TAuthenticationPageDeps deps = {}, QWidget* parent = nullptr);
  TSignInView* view() const { return m_view; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void prefill();

  TAuthenticationPageDeps m_deps;
  TSignInView* m_view;
  bool m_prefilled = false;
};

// Gives every screen class the one view of an account page, in a fresh frame each time the class or the
// constraints change, so the view (and what is typed into it) stays.
QWidget* authenticationResponsive(QWidget* view, ScreenNotifier* screen, QWidget* parent);
