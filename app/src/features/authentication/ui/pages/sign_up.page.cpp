/*
 * Builds the sign-up page, whose middle region shows either the registration form or the pending
 * notice. Both blocks are created once and stay in the layout; the view listens to the
 * authentication holder and switches their visibility from its state. The page wraps that view in
 * the same responsive frame as the sign-in page.
 */
#include "features/authentication/ui/pages/sign_up.page.h"

#include <QVBoxLayout>

#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"
#include "features/authentication/ui/widgets/register_form.widget.h"
#include "uikit/widgets/provided.h"

// The actions are held by reference, so they must outlive the view. The form and the login link
// get the same object, which keeps them on the state this view follows.
TSignUpView::TSignUpView(TAuthenticationPageDeps deps, QWidget* parent)
    : QWidget(parent), m_authentication(providedOr(deps.authentication, authenticationActionsProvider)) {
  m_column = new TAuthenticationColumn();
  m_column->addHeadline(TAuthenticationStrings::welcome_title);

  auto* registering = new QWidget();
  auto* registeringColumn = new QVBoxLayout(registering);
  registeringColumn->setContentsMargins(0, 0, 0, 0);
  registeringColumn->setSpacing(0);
  auto* welcome = new TText(TAuthenticationStrings::welcome_register, TText::role(&TTextTheme::titleLarge),
                            TText::onSurfaceVariant());
  welcome->setAlignment(Qt::AlignCenter);
  welcome->setWordWrap(true);
  // The welcome text sits inside the switched block, not directly in the column, so addTitle does
  // not fit; adopting it still gives it the width-dependent title style.
  m_column->adoptTitle(welcome);
  registeringColumn->addWidget(welcome);
  registeringColumn->addSpacing(32);
  m_form = new TRegisterForm(deps.registerForm, &m_authentication);
  registeringColumn->addWidget(m_form);

  auto* pending = new QWidget();
  auto* pendingColumn = new QVBoxLayout(pending);
  pendingColumn->setContentsMargins(0, 16, 0, 8);
  m_pending = new TPendingVerificationText(QString());
  pendingColumn->addWidget(m_pending);

  // One of the two shows; the hidden one takes no room.
  m_registering = registering;
  m_pendingBlock = pending;
  auto* region = new QWidget();
  auto* regionColumn = new QVBoxLayout(region);
  regionColumn->setContentsMargins(0, 0, 0, 0);
  regionColumn->setSpacing(0);
  regionColumn->addWidget(registering);
  regionColumn->addWidget(pending);
  // The gap of 8 is the one addTitle uses, so the welcome text stands where a plain title would.
  m_column->addWidget(region, 8);
  m_column->addWidget(new TAuthPromptRow(new TAlreadyRegisteredText(), new TLoginNowLink(&m_authentication)), 28);

  m_scaffold = new TAuthenticationScaffold(m_column, deps.settings);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scaffold);

  connect(&m_authentication.holder(), &TNotifierBase::changed, this, &TSignUpView::followAuthentication);
  // The signal reports later changes only, so the current state is applied once by hand. It has to
  // come last: the call uses both blocks and the notice, and blocks without a parent would open as
  // windows when made visible.
  followAuthentication();
}

// isHidden reads the block's own flag; isVisible would also be false whenever the page itself is
// not on screen.
bool TSignUpView::isPending() const { return !m_pendingBlock->isHidden(); }

void TSignUpView::followAuthentication() {
  const TAuthenticationState& state = m_authentication.state();
  const bool pending = state.status == TAuthenticationStatus::pendingVerification;
  // A pending state without an address gives the notice an empty one; outside that state the old
  // text stays in the hidden block.
  if (pending) m_pending->setEmail(state.pendingEmail.value_or(QString()));
  m_registering->setVisible(!pending);
  m_pendingBlock->setVisible(pending);
}

TSignUpPage::TSignUpPage(TAuthenticationPageDeps deps, QWidget* parent) : QWidget(parent) {
  m_view = new TSignUpView(deps);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(authenticationResponsive(m_view, deps.screen, this));
}
