/*
 * Builds the sign-up form, with its own painted checkbox and consent row, and ties it to the form
 * holder and the authentication actions. Edits and toggles go into the form holder, whose change
 * signal makes followForm set password hiding, the confirmation block and the checkbox. A submit
 * validates the visible fields, passes e-mail, password and consent on, and then clears the
 * holder's passwords. The authentication status selects the button or the indicator, and isLoading
 * reads that selection back to block a second submit.
 */
#include "features/authentication/ui/widgets/register_form.widget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/domain/bloc/register_form/register_form.notifier.h"
#include "features/authentication/ui/widgets/auth_buttons.widget.h"
#include "features/authentication/ui/widgets/auth_text_fields.widget.h"
#include "uikit/widgets/interactive_button.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"

namespace {
constexpr char32_t kRegisterFormCheckGlyph = 0xe5ca;

// A Material checkbox: an 18 × 18 box, outlined when off and filled with a check mark when on, in a
// 32 × 32 target (dense).
class TRegisterFormCheckbox : public TInteractiveButton {
 public:
  TRegisterFormCheckbox() {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The colours are looked up at paint time, so a theme change needs only a repaint.
    TWidgetTheme::watch(this, [this] { update(); });
  }
  QSize sizeHint() const override { return {32, 32}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TColorScheme& s = TWidgetTheme::scheme(this);
    QPainterPath target;
    // The circle fills the whole target and serves both the hover or press layer and the focus
    // ring, so these reach beyond the small box.
    target.addEllipse(QRectF(rect()));
    TWidgetTheme::paintStateLayer(p, target, isChecked() ? s.primary : s.onSurface, interaction());
    // Centres the box: in a 32 × 32 widget the centre is (16, 16), so the box runs from 7 to 25
    // both ways.
    const QRectF box(QRectF(rect()).center() - QPointF(9, 9), QSizeF(18, 18));
    if (isChecked()) {
      QPainterPath fill;
      fill.addRoundedRect(box, 2, 2);
      p.fillPath(fill, s.primary);
      p.drawPixmap(box.topLeft(), TIcon::material(kRegisterFormCheckGlyph).pixmap(s.onPrimary, 18, devicePixelRatioF()));
    } else {
      p.setPen(QPen(s.onSurfaceVariant, 2));
      p.setBrush(Qt::NoBrush);
      // A pen of width 2 straddles its path, so the path is moved in by 1. The box from 7 to 25
      // gets a path from 8 to 24, and the outer edge of the stroke lands on 7 and 25, the same
      // size as the filled box.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(p, target, s.primary);
  }
};

}  // namespace

// ------------------------------------------------------------------------------------ TNewsletterConsentRow

TNewsletterConsentRow::TNewsletterConsentRow(bool checked, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), m_onToggle(std::move(onToggle)) {
  auto* box = new TRegisterFormCheckbox();
  box->setChecked(checked);
  // The click flips the consent through its holder, which then sets the box.
  connect(box, &QAbstractButton::clicked, this, [this, box] {
    // A checkable button has already flipped itself when clicked is emitted; this undoes it so
    // that the holder alone decides. With consent off, a click sets the box on, this line sets it
    // off, and the toggle then turns the consent on, which comes back through setChecked. Without
    // a callback the box keeps its old state.
    box->setChecked(!box->isChecked());
    if (m_onToggle) m_onToggle();
  });
  m_box = box;
  auto* title = new TText(TAuthenticationStrings::newsletter_subscribe, TText::role(&TTextTheme::bodySmall),
                          TText::onSurface());
  title->setWordWrap(true);
  // Lets clicks on the text fall through to the row, where mouseReleaseEvent handles them.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(box, 0, Qt::AlignVCenter);
  row->addWidget(title, 1, Qt::AlignVCenter);
  setCursor(Qt::PointingHandCursor);
}

// The cast holds because the constructor stores nothing but the checkbox in m_box. Setting the
// state in code does not emit clicked, so following the holder cannot toggle the consent again.
void TNewsletterConsentRow::setChecked(bool checked) { static_cast<QAbstractButton*>(m_box)->setChecked(checked); }
bool TNewsletterConsentRow::isChecked() const { return static_cast<QAbstractButton*>(m_box)->isChecked(); }

void TNewsletterConsentRow::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // The pressed widget also receives a release outside its bounds, so the position test lets the
  // user cancel by dragging off the row. Left clicks on the checkbox are consumed by the button
  // itself and go through its clicked signal instead, so one click does not flip the consent
  // twice.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle) m_onToggle();
}

// ------------------------------------------------------------------------------------------- TRegisterForm

TRegisterForm::TRegisterForm(RegisterFormNotifier* form, TAuthenticationActions* authentication, QWidget* parent)
    : QWidget(parent),
      m_formState(providedOr(form, registerFormProvider)),
      m_authentication(providedOr(authentication, authenticationActionsProvider)) {
  RegisterFormNotifier& state = m_formState;
  // The field starts from a copy of the holder's e-mail; from then on edits travel only from the
  // field to the holder, as followForm does not touch it.
  m_email = new TEmailTextField({.onChanged = [&state](const QString& t) { state.emailChanged(t); },
                                 .focusNode = &state.emailFocusNode(),
                                 .onValidationFailed = [&state] { state.emailFocus(); },
                                 .initialValue = state.state().email});
  // No input action is given here because followForm sets it, depending on whether the password is
  // hidden.
  m_password = new TPasswordTextField({.obscure = state.state().obscurePassword,
                                       .onChanged = [&state](const QString& t) { state.passwordChanged(t); },
                                       .onToggleVisibility = [&state] { state.toggleObscurePassword(); },
                                       .onSubmitted = [this](const QString&) { submit(); },
                                       .autofillHints = {QStringLiteral("newPassword")},
                                       .focusNode = &state.passwordFocusNode(),
                                       .onValidationFailed = [&state] { state.passwordFocus(); }});
  // The password is passed as a function, so each check compares with the text in the field at
  // that time and not with the text at construction.
  m_confirm = new TConfirmPasswordTextField({.password = [this] { return m_password->text(); },
                                             .onChanged = [&state](const QString& t) { state.confirmPasswordChanged(t); },
                                             .onSubmitted = [this](const QString&) { submit(); },
                                             .autofillHints = {QStringLiteral("newPassword")},
                                             .focusNode = &state.confirmPasswordFocusNode(),
                                             .onValidationFailed = [&state] { state.confirmPasswordFocus(); }});
  // The wrapper holds the gap of 20 above the confirmation as its top margin, so hiding the block
  // removes the gap together with the field.
  m_confirmBlock = new QWidget();
  auto* confirmColumn = new QVBoxLayout(m_confirmBlock);
  confirmColumn->setContentsMargins(0, 20, 0, 0);
  confirmColumn->addWidget(m_confirm);

  m_consent = new TNewsletterConsentRow(state.state().newsletterConsent, [&state] { state.toggleNewsletterConsent(); });
  m_registerButton = new TRegisterButton([this] { submit(); });
  m_buttonArea = new QStackedWidget();
  // Index 0 is the button and index 1 the indicator, as followAuthentication and isLoading expect.
  m_buttonArea->addWidget(authFormButtonRow(m_registerButton));
  m_buttonArea->addWidget(authFormLoadingIndicator());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_email);
  column->addSpacing(20);
  column->addWidget(m_password);
  column->addWidget(m_confirmBlock);
  column->addSpacing(16);
  column->addWidget(m_consent);
  column->addSpacing(16);
  column->addWidget(m_buttonArea);

  for (TTextField* field : {static_cast<TTextField*>(m_email), static_cast<TTextField*>(m_password),
                            static_cast<TTextField*>(m_confirm)}) {
    connect(field, &TTextField::textChanged, this, [this] {
      // All shown fields are checked whichever one changed, so editing the password also refreshes
      // the verdict on the confirmation.
      if (m_formState.state().autovalidateMode == TAutovalidateMode::always) validate();
    });
  }
  connect(&m_formState, &TNotifierBase::changed, this, &TRegisterForm::followForm);
  connect(&m_authentication.holder(), &TNotifierBase::changed, this, &TRegisterForm::followAuthentication);
  // Must come after the layout is filled: that gives the confirmation block its parent, and making
  // a parentless widget visible would open it as a window of its own.
  followForm();
  followAuthentication();
}

void TRegisterForm::followForm() {
  const TRegisterFormState& state = m_formState.state();
  m_password->setObscure(state.obscurePassword);
  // While the password is shown there is nothing to confirm: Enter in it submits.
  m_password->setInputAction(state.obscurePassword ? TInputAction::next : TInputAction::done);
  m_confirmBlock->setVisible(state.obscurePassword);
  // A hidden confirmation is skipped by validate, so an old error would otherwise still be there
  // when the password is hidden again.
  if (!state.obscurePassword) m_confirm->setErrorText(std::nullopt);
  m_consent->setChecked(state.newsletterConsent);
}

void TRegisterForm::followAuthentication() {
  const bool loading = m_authentication.state().status == TAuthenticationStatus::loading;
  m_buttonArea->setCurrentIndex(loading ? 1 : 0);
}

bool TRegisterForm::isLoading() const { return m_buttonArea->currentIndex() == 1; }
TRegisterButton* TRegisterForm::registerButton() const { return isLoading() ? nullptr : m_registerButton; }

void TRegisterForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_shownOnce) return;
  m_shownOnce = true;
  // Waits for the event loop so the focus request comes after the show event is finished; it is
  // dropped if the form is gone by then.
  QTimer::singleShot(0, this, [this] { m_formState.emailFocusNode().requestFocus(); });
}

bool TRegisterForm::validate() {
  bool valid = m_email->validate();
  // The call stands left of the && so that it runs even when an earlier field failed, and every
  // shown field gets its verdict. With a bad e-mail and a good password, valid goes from false to
  // true && false, which stays false.
  valid = m_password->validate() && valid;
  if (m_formState.state().obscurePassword) valid = m_confirm->validate() && valid;
  return valid;
}

void TRegisterForm::submit() {
  // Enter in either password field also leads here, so the check is needed although the button is
  // hidden during a registration.
  if (isLoading()) return;
  // A copy taken before anything changes the holder, so e-mail and consent belong to the same
  // moment.
  const TRegisterFormState state = m_formState.state();
  if (!validate()) {
    m_formState.enableAutoValidate();
    return;
  }
  // The field's own text, so a retry after a failed registration works although the holder forgot it.
  const QString password = m_password->text();
  // The confirmation is not passed on; its only role is in validate. The passwords are cleared
  // after this call, which works from the local copy of the text.
  m_authentication.register_(state.email, password, state.newsletterConsent);
  m_formState.clearPasswords();
}
