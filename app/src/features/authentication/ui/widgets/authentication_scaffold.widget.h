// The pieces every account page is made of: the page frame with its theme and language buttons, the logo,
// the links between the sign-in and sign-up pages with their lead-in texts, the notice that a confirmation
// mail is on its way, and the button that leaves an e-mail link page.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <optional>

#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/submit_button.widget.h"
#include "uikit/widgets/text.widget.h"

class AppSettingsNotifier;
class QBoxLayout;
class TAuthenticationActions;
class TIconButton;

// The product logo at a given width; its height follows from the picture.
class TAppLogo : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kAsset = "app/app_logo/app_logo.png";

  explicit TAppLogo(double width, QWidget* parent = nullptr);
  // A logo that takes a share of the width its row is given (the row spans the column, the logo is centred).
  static TAppLogo* shareOfWidth(double share, QWidget* parent = nullptr);
  // Starts decoding the picture on a worker (start-up, before the first screen): logos made meanwhile take
  // their size from the file's header and draw the picture once it is decoded. Without it each logo decodes
  // the picture itself.
  static void startLoading();

  // The width the picture is drawn at.
  double logoWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_share.has_value(); }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double aspect() const;

  QPixmap m_picture;
  QSize m_pictureSize;
  double m_width;
  std::optional<double> m_share;
};

// "An email has been sent to {email}. …", centred.
class TPendingVerificationText : public TText {
  Q_OBJECT
 public:
  explicit TPendingVerificationText(const QString& email, QWidget* parent = nullptr);
  void setEmail(const QString& email);
};

// The frame of every account page: a top bar without title holding the theme and the language buttons,
// over the body, centred and scrolling, at most 500 wide with 20 of padding on every side.
class TAuthenticationScaffold : public QWidget {
  Q_OBJECT
 public:
  explicit TAuthenticationScaffold(QWidget* body, AppSettingsNotifier* settings = nullptr, QWidget* parent = nullptr);

  // The theme button shown now (dark-mode icon in light mode, light-mode icon otherwise).
  TIconButton* themeButton() const;
  TIconButton* languageButton() const { return m_language; }
  QWidget* body() const { return m_body; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void followSettings();

  AppSettingsNotifier& m_settings;
  TIconButton* m_toDark;
  TIconButton* m_toLight;
  TIconButton* m_language;
  QWidget* m_body;
};

class TNoAccountText : public TText {
  Q_OBJECT
 public:
  explicit TNoAccountText(QWidget* parent = nullptr);
};

class TAlreadyRegisteredText : public TText {
  Q_OBJECT
 public:
  explicit TAlreadyRegisteredText(QWidget* parent = nullptr);
};

// Clears a pending registration and replaces the page by the sign-up page.
class TRegisterNowLink : public THyperLink {
  Q_OBJECT
 public:
  explicit TRegisterNowLink(TAuthenticationActions* authentication = nullptr, QWidget* parent = nullptr);
};

// Clears a pending registration and replaces the page by the sign-in page.
class TLoginNowLink : public THyperLink {
  Q_OBJECT
 public:
  explicit TLoginNowLink(TAuthenticationActions* authentication = nullptr, QWidget* parent = nullptr);
};

// A lead-in text and its link, side by side when they fit, else one under the other; centred.
class TAuthPromptRow : public QWidget {
  Q_OBJECT
 public:
  TAuthPromptRow(TText* leadIn, THyperLink* link, QWidget* parent = nullptr);
  bool isSideBySide() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TText* m_leadIn;
  THyperLink* m_link;
  QBoxLayout* m_layout;
};

// Leaves an e-mail link page: into the application for a signed-in account user, else to the sign-in
// page. Label and target are decided when the button is made.
class TBackToLoginOrAppButton : public TButton {
  Q_OBJECT
 public:
  explicit TBackToLoginOrAppButton(TAuthenticationActions* authentication = nullptr, QWidget* parent = nullptr);
  // "root" or "login".
  QString target() const { return m_target; }

 private:
  QString m_target;
};
