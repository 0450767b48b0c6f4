// The three entry fields of the sign-in and sign-up forms: e-mail, password and password confirmation. Each
// is the outlined account field with its label, leading icon, keyboard kind and check; a failed check
// shows its message below the field and then calls the field's validation-failure callback.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "uikit/widgets/text_field.widget.h"

class TFocusNode;
class TIconButton;
class TTextController;

// What Enter does in a field: move on to the next field, or finish (submit).
enum class TInputAction { next, done };

// The checks of the account fields; each answers a message, or nothing when the text is valid.
struct TAuthFieldChecks {
  static std::optional<TTranslatable> email(const QString& text);
  // At least 8 characters, counted in UTF-16 code units; no upper limit, no rule on the kinds of characters.
  static std::optional<TTranslatable> password(const QString& text);
  static std::optional<TTranslatable> confirmPassword(const QString& text, const QString& password);
};

class TAuthTextFieldBase : public TAuthFormTextField {
  Q_OBJECT
 public:
  struct Common {
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    TFocusNode* focusNode = nullptr;
    std::function<void()> onValidationFailed;
    TTextController* controller = nullptr;
    QStringList autofillHints;
  };

  TInputAction inputAction() const { return m_action; }
  void setInputAction(TInputAction action) { m_action = action; }
  const QStringList& autofillHints() const { return m_autofillHints; }

 protected:
  TAuthTextFieldBase(TAuthFormTextField::Options options, Common common, TInputAction action, QWidget* parent);

 private:
  TInputAction m_action;
  QStringList m_autofillHints;
};

class TEmailTextField : public TAuthTextFieldBase {
  Q_OBJECT
 public:
  struct Options {
    std::function<void(const QString&)> onChanged;
    bool autofocus = false;
    TFocusNode* focusNode = nullptr;
    std::function<void()> onValidationFailed;
    TTextController* controller = nullptr;
    QString initialValue;
  };
  explicit TEmailTextField(Options options, QWidget* parent = nullptr);
};

class TPasswordTextField : public TAuthTextFieldBase {
  Q_OBJECT
 public:
  struct Options {
    bool obscure = true;
    std::function<void(const QString&)> onChanged;
    // With it the field shows an eye button at its end.
    std::function<void()> onToggleVisibility;
    TInputAction inputAction = TInputAction::done;
    std::function<void(const QString&)> onSubmitted;
    QStringList autofillHints;
    TFocusNode* focusNode = nullptr;
    std::function<void()> onValidationFailed;
    TTextController* controller = nullptr;
  };
  explicit TPasswordTextField(Options options, QWidget* parent = nullptr);

  // Hides or shows the text; the eye button follows.
  void setObscure(bool obscure);
  bool isObscured() const { return m_obscure; }
  TIconButton* visibilityButton() const { return m_eye; }

 private:
  TPasswordTextField(Options options, TIconButton* eye, QWidget* parent);
  TIconButton* m_eye;
  bool m_obscure;
};

class TConfirmPasswordTextField : public TAuthTextFieldBase {
  Q_OBJECT
 public:
  struct Options {
    // The password to be confirmed, as it is at the moment of the check.
    std::function<QString()> password;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    QStringList autofillHints;
    TFocusNode* focusNode = nullptr;
    std::function<void()> onValidationFailed;
    TTextController* controller = nullptr;
  };
  explicit TConfirmPasswordTextField(Options options, QWidget* parent = nullptr);
};
