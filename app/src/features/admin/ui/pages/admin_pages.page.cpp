/*
 * Lists account pages in groups and opens the chosen one in a viewer, which can also spread it
 * over the whole window. Each entry carries a function that builds its page, so nothing is built
 * until the viewer calls it, and full screen calls it again for a second instance laid over the
 * window. The viewer's fullscreen flag decides which icon and back action a built view gets, so it
 * changes before the view is built.
 */
#include "features/admin/ui/pages/admin_pages.page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "features/admin/admin.routes.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/authentication/authentication.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/scroll_views.widget.h"

namespace {

constexpr char32_t kGalleryFullscreenIcon = 0xe5d0;      // fullscreen
constexpr char32_t kGalleryExitFullscreenIcon = 0xe5d1;  // fullscreen_exit
const QString kGalleryError = QStringLiteral("This is the error message");

// Page needs a constructor taking the outcome, an error text and a parent. An empty outcome
// compares unequal to failure, so the form variant gets an empty error just as success does;
// failure alone passes kGalleryError.
template <class Page>
TAdminGalleryEntry galleryEntry(const char* title, std::optional<TEmailLinkOutcome> outcome) {
  return {QString::fromLatin1(title), [outcome](QWidget* parent) -> QWidget* {
            const QString error = outcome == TEmailLinkOutcome::failure ? kGalleryError : QString();
            return new Page(outcome, error, parent);
          }};
}

}  // namespace

QList<TAdminGalleryGroup> adminGalleryGroups() {
  const auto ok = TEmailLinkOutcome::success;
  const auto failed = TEmailLinkOutcome::failure;
  const QList<TAdminGalleryEntry> passwordReset{
      galleryEntry<TVerifyPasswordResetPage>("Verify Password Reset (Form)", std::nullopt),
      galleryEntry<TVerifyPasswordResetPage>("Verify Password Reset (Success)", ok),
      galleryEntry<TVerifyPasswordResetPage>("Verify Password Reset (Error)", failed)};
  return {
      {QStringLiteral("Authentication"),
       {{QStringLiteral("Sign In"), [](QWidget* parent) -> QWidget* { return new TSignInPage({}, parent); }},
        {QStringLiteral("Sign Up"), [](QWidget* parent) -> QWidget* { return new TSignUpPage({}, parent); }}}},
      {QStringLiteral("Account Deletion"),
       {galleryEntry<TVerifyAccountDeletionPage>("Verify Account Deletion (Success)", ok),
        galleryEntry<TVerifyAccountDeletionPage>("Verify Account Deletion (Error)", failed)}},
      {QStringLiteral("Email Change"),
       {galleryEntry<TVerifyEmailChangePage>("Verify Email Change (Form)", std::nullopt),
        galleryEntry<TVerifyEmailChangePage>("Verify Email Change (Success)", ok),
        galleryEntry<TVerifyEmailChangePage>("Verify Email Change (Error)", failed),
        galleryEntry<TCompleteEmailChangePage>("Complete Email Change (Success)", ok),
        galleryEntry<TCompleteEmailChangePage>("Complete Email Change (Error)", failed)}},
      {QStringLiteral("Password Reset"), passwordReset + passwordReset},
      {QStringLiteral("Signup"),
       {galleryEntry<TVerifySignupPage>("Verify Signup (Success)", ok), galleryEntry<TVerifySignupPage>("Verify Signup (Error)", failed)}},
  };
}

TAdminPagesPage::TAdminPagesPage(QWidget* parent) : QWidget(parent) {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(8, 8, 8, 24);
  column->setSpacing(0);
  for (const TAdminGalleryGroup& group : adminGalleryGroups()) {
    QList<QWidget*> tiles;
    for (const TAdminGalleryEntry& entry : group.entries) {
      // entry is captured by value because the groups are a temporary list that is gone once the
      // constructor ends. A click does nothing while pushPageViewer() is unset.
      tiles.append(new TAdminListTile(adminText(entry.title), [entry] {
        if (const auto& push = TAdminNavigation::pushPageViewer()) push({.page = entry.page, .title = entry.title});
      }));
    }
    column->addWidget(new TAdminGroup(adminText(group.title), tiles));
  }
  column->addStretch();
  auto* scaffold = new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("Pages")), .body = new TCenteredConstrainedScrollView(list)});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

TAdminPageViewerPage::TAdminPageViewerPage(std::function<QWidget*(QWidget* parent)> page, QString title, QWidget* parent)
    : QWidget(parent), m_page(std::move(page)), m_title(std::move(title)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildPageView(this));
}

// Called once for the viewer and again on each switch to full screen. The page is made without a
// parent and handed to the scaffold as its body; an empty m_page gives a blank widget.
QWidget* TAdminPageViewerPage::buildPageView(QWidget* parent) {
  auto* toggle = new TIconButton(TIcon::material(m_fullscreen ? kGalleryExitFullscreenIcon : kGalleryFullscreenIcon),
                                 adminText(QStringLiteral("Full screen")));
  toggle->setObjectName(QStringLiteral("fullscreenToggle"));
  connect(toggle, &QAbstractButton::clicked, this, [this] { toggleFullscreen(); });
  m_toggles.append(toggle);
  TAppScaffold::Options options{.primary = false, .title = adminText(QStringLiteral("Page: ") + m_title), .actions = {toggle},
                                .body = m_page ? m_page(nullptr) : new QWidget};
  // Over the whole window the back arrow does nothing: the toggle or Escape returns.
  if (m_fullscreen) options.onBack = [] {};
  return new TAppScaffold(std::move(options), parent);
}

void TAdminPageViewerPage::toggleFullscreen() {
  if (!m_fullscreen) {
    // Set first, since buildPageView() reads it for the exit icon and the back arrow that does
    // nothing.
    m_fullscreen = true;
    QWidget* window = this->window();
    m_overlay = buildPageView(window);
    m_overlay->setGeometry(window->rect());
    m_overlay->setAutoFillBackground(true);
    m_overlay->show();
    m_overlay->raise();
    m_overlay->setFocus();
    // The window's filter lets the overlay follow resizes; the overlay's own filter catches
    // Escape, for which it was given focus.
    window->installEventFilter(this);
    m_overlay->installEventFilter(this);
  } else {
    m_fullscreen = false;
    if (m_overlay) {
      window()->removeEventFilter(this);
      // Deleted later because this can run from a click on the overlay's own toggle or from its
      // event filter, while it is still in use.
      m_overlay->deleteLater();
    }
  }
  // Toggles of deleted overlays have turned null in their QPointer and are skipped; the viewer's
  // own toggle stays and gets the matching icon.
  for (const auto& toggle : m_toggles) {
    if (toggle) toggle->setIcon(TIcon::material(m_fullscreen ? kGalleryExitFullscreenIcon : kGalleryFullscreenIcon));
  }
}

bool TAdminPageViewerPage::eventFilter(QObject* watched, QEvent* event) {
  // The check on window() leaves out the overlay's own resize, which also passes through here. A
  // resize goes on to its receiver, whereas Escape is consumed.
  if (m_overlay && watched == window() && event->type() == QEvent::Resize) m_overlay->setGeometry(window()->rect());
  if (m_fullscreen && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    toggleFullscreen();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
