/*
 * Builds the account entry fields on one shared base. The base wraps each check so that a failure
 * also reaches the field's owner, keeps an optional text controller and the line edit in step, and
 * decides what Enter does. The derived fields supply label, icon, check and keyboard hints. The
 * password field also has an eye button, whose state changes only through setObscure.
 */
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "features/authentication/domain/authentication.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/form/focus_node.h"
#include "uikit/form/form_validators.h"
#include "uikit/form/text_controller.h"

namespace {
constexpr char32_t kAuthIconEmail = 0xe0be, kAuthIconLock = 0xe897, kAuthIconVisibility = 0xe8f4,
                   kAuthIconVisibilityOff = 0xe8f5;
constexpr int kAuthMinimumPasswordLength = 8;

// Runs the check, then tells the field's owner when it failed.
TTextField::Validator authReportingCheck(std::function<std::optional<TTranslatable>(const QString&)> check,
                                         std::function<void()> onFailed) {
  // The check is called without a test, so it must not be empty, while the callback may be. The
  // callback runs each time a check fails, not just the first time.
  return [check = std::move(check), onFailed = std::move(onFailed)](const QString& text) {
    std::optional<TTranslatable> message = check(text);
    if (message && onFailed) onFailed();
    return message;
  };
}
}  // namespace

// ----------------------------------------------------------------------------------------------- the checks

std::optional<TTranslatable> TAuthFieldChecks::email(const QString& text) { return TFormValidators::validateEmail(text); }

std::optional<TTranslatable> TAuthFieldChecks::password(const QString& text) {
  // Tested before the length so that an empty field asks for a password instead of calling it
  // invalid. Seven characters, as in "abcdefg", fail the next test; eight pass.
  if (text.isEmpty()) return TTranslatable(TValidatorStrings::password_required);
  if (text.size() < kAuthMinimumPasswordLength) return TTranslatable(TValidatorStrings::password_invalid);
  return std::nullopt;
}

std::optional<TTranslatable> TAuthFieldChecks::confirmPassword(const QString& text, const QString& password) {
  return TFormValidators::validateConfirmPassword(text, password);
}

// ----------------------------------------------------------------------------------------------- the fields

TAuthTextFieldBase::TAuthTextFieldBase(TAuthFormTextField::Options options, Common common, TInputAction action,
                                       QWidget* parent)
    : TAuthFormTextField([&] {
        // These options are completed inside the base initialiser because the base class takes
        // them at construction. The original check moves into the wrapper, which then takes its
        // place.
        options.validator = authReportingCheck(std::move(options.validator), common.onValidationFailed);
        options.onChanged = common.onChanged;
        // A controller's text wins over a given initial value, so both sides start out equal.
        if (common.controller) options.initialValue = common.controller->text();
        return options;
      }(), parent),
      m_action(action),
      m_autofillHints(common.autofillHints) {
  QLineEdit* line = lineEdit();
  if (common.focusNode) common.focusNode->bind(line);
  if (TTextController* controller = common.controller) {
    // The comparison ends the echo between the two connections: typing "a" sets the controller,
    // whose signal comes back, finds "a" in the line and stops. It also spares the caret, which
    // setText would move to the end while someone types in the middle.
    connect(controller, &TTextController::textChanged, line, [line](const QString& text) {
      if (line->text() != text) line->setText(text);
    });
    connect(line, &QLineEdit::textChanged, controller, [controller](const QString& text) { controller->setText(text); });
  }
  // Through `submitted`, so that the field keeps its Enter from a dialog around it.
  connect(this, &TTextField::submitted, this, [this, line, onSubmitted = common.onSubmitted] {
    // The action is read on each Enter, so setInputAction also works on a field already in use.
    // With next, onSubmitted is not called.
    if (m_action == TInputAction::next) {
      // As Tab does, so that the keyboard stays inside a modal layer.
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      // sendEvent delivers before it returns, so an event on the stack is fine here; a posted
      // event would have to be on the heap.
      QApplication::sendEvent(line, &tab);
    } else if (onSubmitted) {
      onSubmitted(line->text());
    }
  });
}

TEmailTextField::TEmailTextField(Options options, QWidget* parent)
    : TAuthTextFieldBase({.label = TAuthenticationStrings::email,
                          .validator = &TAuthFieldChecks::email,
                          .prefixIcon = TIcon::material(kAuthIconEmail),
                          .autofocus = options.autofocus,
                          .initialValue = options.initialValue},
                         {.onChanged = options.onChanged,
                          .focusNode = options.focusNode,
                          .onValidationFailed = options.onValidationFailed,
                          .controller = options.controller,
                          .autofillHints = {QStringLiteral("email")}},
                         TInputAction::next, parent) {
  // The hints only steer input methods such as on-screen keyboards; whether the address is
  // accepted is decided by the check.
  lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

namespace {
TIconButton* authVisibilityButton(const std::function<void()>& onToggle) {
  // Without a toggle callback there is no eye, and the field has to cope with a null button.
  if (!onToggle) return nullptr;
  auto* eye = new TIconButton(TIcon::material(kAuthIconVisibilityOff));
  eye->setFocusPolicy(Qt::NoFocus);  // skipped by keyboard traversal
  // A click only tells the owner. Text and icon stay as they are until the owner calls setObscure.
  QObject::connect(eye, &QAbstractButton::clicked, eye, [onToggle] { onToggle(); });
  return eye;
}
}  // namespace

// The eye is created ahead of the delegated constructor because two places need the same pointer:
// the base options, as the suffix button, and m_eye.
TPasswordTextField::TPasswordTextField(Options options, QWidget* parent)
    : TPasswordTextField(options, authVisibilityButton(options.onToggleVisibility), parent) {}

TPasswordTextField::TPasswordTextField(Options options, TIconButton* eye, QWidget* parent)
    : TAuthTextFieldBase({.label = TAuthenticationStrings::password,
                          .obscure = options.obscure,
                          .validator = &TAuthFieldChecks::password,
                          .suffixButton = eye,
                          .prefixIcon = TIcon::material(kAuthIconLock)},
                         {.onChanged = options.onChanged,
                          .onSubmitted = options.onSubmitted,
                          .focusNode = options.focusNode,
                          .onValidationFailed = options.onValidationFailed,
                          .controller = options.controller,
                          .autofillHints = options.autofillHints},
                         options.inputAction, parent),
      m_eye(eye),
      m_obscure(!options.obscure) {
  lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  // m_obscure starts as the opposite of the wanted value so that this first call gets past the
  // early return. Otherwise a field that starts out readable would keep the icon the eye was
  // created with.
  setObscure(options.obscure);
}

void TPasswordTextField::setObscure(bool obscure) {
  if (obscure == m_obscure) return;
  m_obscure = obscure;
  // The qualified name reaches the base version, which changes the text display; a plain call
  // would recurse into this method.
  TAuthFormTextField::setObscure(obscure);
  if (m_eye) m_eye->setIcon(TIcon::material(obscure ? kAuthIconVisibilityOff : kAuthIconVisibility));
}

TConfirmPasswordTextField::TConfirmPasswordTextField(Options options, QWidget* parent)
    : TAuthTextFieldBase({.label = TAuthenticationStrings::confirm_password,
                          .obscure = true,
                          .validator =
                              [password = options.password](const QString& text) {
                                // The password is fetched on each check, so a later edit of the
                                // first field counts at the next check. Without a getter the text
                                // is compared with an empty password.
                                return TAuthFieldChecks::confirmPassword(text, password ? password() : QString());
                              },
                          .prefixIcon = TIcon::material(kAuthIconLock)},
                         {.onChanged = options.onChanged,
                          .onSubmitted = options.onSubmitted,
                          .focusNode = options.focusNode,
                          .onValidationFailed = options.onValidationFailed,
                          .controller = options.controller,
                          .autofillHints = options.autofillHints},
                         TInputAction::done, parent) {
  lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}
