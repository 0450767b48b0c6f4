/*
 * Builds a column that picks its text styles from its width and gives its logo whatever height the
 * visible area leaves, and the sign-in page on top of it. The page puts one view into a responsive
 * frame; the view fills the column with the form and the prompt row and hands it to the scaffold,
 * which scrolls it. Resizes of the column or of the surrounding viewport lead to applyWidth and
 * fitLogo. The first show passes the stored address to the form's notifier.
 */
#include "features/authentication/ui/pages/sign_in.page.h"

#include <QAbstractScrollArea>
#include <QResizeEvent>
#include <algorithm>
#include <QVBoxLayout>

#include "core/app_settings/app_settings.repository.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/bloc/login_form/login_form.notifier.h"
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"
#include "features/authentication/ui/widgets/login_form.widget.h"
#include "core/providers/core_providers.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/responsive.widget.h"
#include "uikit/widgets/scroll_views.widget.h"
#include "core/utils/logger.h"

// --------------------------------------------------------------------------------- TAuthenticationColumn

TAuthenticationColumn::TAuthenticationColumn(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  // The pieces sit between two stretches: centred when the frame is taller than they need.
  m_layout->addStretch(1);
  m_logo = TAppLogo::shareOfWidth(kLogoShare);
  m_layout->addWidget(m_logo);
  m_layout->addStretch(1);
}

TText* TAuthenticationColumn::addHeadline(TTranslatable text) {
  auto* label = new TText(std::move(text), TText::role(&TTextTheme::headlineMedium), TText::onSurface());
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  m_headlines.append(label);
  addWidget(label, 24);
  // applyWidth returns early while the width class is unchanged, so the stored class is cleared
  // first; otherwise the new label would keep its constructor style.
  m_appliedWide.reset();
  applyWidth();
  return label;
}

TText* TAuthenticationColumn::addTitle(TTranslatable text) {
  auto* label = new TText(std::move(text), TText::role(&TTextTheme::titleLarge), TText::onSurfaceVariant());
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  m_titles.append(label);
  addWidget(label, 8);
  m_appliedWide.reset();
  applyWidth();
  return label;
}

// Only the style is managed here; parent, place and alignment stay with the caller. The raw
// pointer is kept, so the label must live as long as the column can be resized.
void TAuthenticationColumn::adoptTitle(TText* title) {
  m_titles.append(title);
  m_appliedWide.reset();
  applyWidth();
}

void TAuthenticationColumn::addWidget(QWidget* widget, int gapBefore) {
  // With only the logo in place the layout holds stretch, logo, stretch: count 3, end 2. The gap
  // goes to index 2, the widget to 3, and the closing stretch moves to 4.
  const int end = m_layout->count() - 1;  // before the closing stretch
  m_layout->insertSpacing(end, gapBefore);
  m_layout->insertWidget(end + 1, widget);
}

void TAuthenticationColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
  fitLogo();
}

void TAuthenticationColumn::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The scroll area is an ancestor only once the column has been placed, so the search waits for a
  // show. Once found, later shows skip it and the filter is installed once.
  if (m_viewport) return;
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
      m_viewport = area->viewport();
      m_viewport->installEventFilter(this);
      break;
    }
  }
  fitLogo();
}

bool TAuthenticationColumn::eventFilter(QObject* watched, QEvent* event) {
  // The viewport can change height without the column being resized, so its resizes are followed
  // too. The event is passed on, not consumed.
  if (watched == m_viewport && event->type() == QEvent::Resize) fitLogo();
  return QWidget::eventFilter(watched, event);
}

void TAuthenticationColumn::fitLogo() {
  if (!m_viewport || width() <= 0) return;
  // What the column needs besides the logo, at its width; the logo takes what is left of the visible height.
  const int full = m_logo->heightForWidth(width());
  // The layout counts the logo at no more than its current maximum height, so that same capped
  // height is subtracted; taking off the full height would make the other pieces seem too small.
  const int others = m_layout->totalHeightForWidth(width()) - std::min(full, m_logo->maximumHeight());
  const int room = m_viewport->height() - 2 * TCenteredConstrainedScrollView::kPadding - others;
  // With full 160, a room of 120 gives 120, a room of 300 gives 160 and a room of 20 gives 64. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
  const int height = std::clamp(room, kMinimumLogoHeight, std::max(kMinimumLogoHeight, full));
  if (m_logo->maximumHeight() != height) m_logo->setMaximumHeight(height);
}

void TAuthenticationColumn::applyWidth() {
  const bool wide = isWide();
  // An empty optional equals neither true nor false, so the first call gets through. Later calls
  // restyle only when the width crosses 400: 399 is narrow, 400 is wide.
  if (m_appliedWide == wide) return;
  m_appliedWide = wide;
  for (TText* headline : m_headlines)
    headline->setStyleOf([wide](const TThemeData& t) { return t.textTheme.headlineConditional([wide] { return wide; }); });
  for (TText* title : m_titles)
    title->setStyleOf([wide](const TThemeData& t) { return t.textTheme.titleConditional([wide] { return wide; }); });
}

// ---------------------------------------------------------------------------------------------- responsive

QWidget* authenticationResponsive(QWidget* view, ScreenNotifier* screen, QWidget* parent) {
  // The builder may run after the view is gone; the guarded pointer then yields an empty frame
  // instead of a dangling access.
  QPointer<QWidget> kept(view);
  // A fresh frame per build; the view moves into it, and the old frame goes empty.
  auto frame = [kept](QSize) -> QWidget* {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    if (kept) layout->addWidget(kept);
    return box;
  };
  return new TResponsiveScreen(frame, frame, frame, screen, parent);
}

// ------------------------------------------------------------------------------------------- TSignInView

TSignInView::TSignInView(TAuthenticationPageDeps deps, QWidget* parent) : QWidget(parent) {
  m_column = new TAuthenticationColumn();
  m_column->addHeadline(TAuthenticationStrings::welcome_title);
  m_column->addTitle(TAuthenticationStrings::welcome_login);
  m_form = new TLoginForm(deps.loginForm, deps.authentication);
  m_column->addWidget(m_form, 32);
  m_column->addWidget(new TAuthPromptRow(new TNoAccountText(), new TRegisterNowLink(deps.authentication)), 28);
  m_scaffold = new TAuthenticationScaffold(m_column, deps.settings);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scaffold);
}

// ------------------------------------------------------------------------------------------- TSignInPage

TSignInPage::TSignInPage(TAuthenticationPageDeps deps, QWidget* parent) : QWidget(parent), m_deps(deps) {
  m_view = new TSignInView(deps);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(authenticationResponsive(m_view, deps.screen, this));
}

void TSignInPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_prefilled) return;
  // Set before the attempt, so a page that is hidden and shown again neither retries nor
  // overwrites what was typed.
  m_prefilled = true;
  prefill();
}

void TSignInPage::prefill() {
  // A failure leaves the form as it is: the page then simply starts empty.
  try {
    const QString email = providedOr(m_deps.settingsRepository, appSettingsRepositoryProvider).getLastLoginEmail();
    // Without a stored address the focus is left alone as well.
    if (email.isEmpty()) return;
    LoginFormNotifier& form = providedOr(m_deps.loginForm, loginFormProvider);
    form.emailChanged(email);
    form.passwordFocus();
  } catch (const std::exception& e) {
    logger().ui().d(QStringLiteral("Sign-in pre-fill skipped: ") + QString::fromUtf8(e.what()));
  }
}
