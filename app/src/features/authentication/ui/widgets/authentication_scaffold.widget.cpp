/*
 * Provides the frame of the account pages with its theme and language buttons, the logo, and the
 * small texts and links around the forms. The scaffold writes theme choices to the settings
 * notifier and updates its buttons from that notifier's change signal, so changes made elsewhere
 * show as well. Logos share one background decoding if startLoading ran before they were built;
 * otherwise each loads the picture itself. The page links reset the authentication state before
 * they navigate.
 */
#include "features/authentication/ui/widgets/authentication_scaffold.widget.h"

#include <QBoxLayout>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainter>
#include <QResizeEvent>

#include "core/app_settings/app_settings.notifier.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/authentication_actions.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "uikit/widgets/language.bottom_sheet.h"
#include "uikit/widgets/language.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/scroll_views.widget.h"
#include "core/utils/app_paths.h"
#include "core/utils/async.h"

namespace {
constexpr char32_t kAuthScaffoldDarkMode = 0xe51c, kAuthScaffoldLightMode = 0xe518, kAuthScaffoldLanguage = 0xe894;

// The logo's picture decoded once on a worker (TAppLogo::startLoading), for every logo of the run.
struct TAppLogoDecoding {
  // A default-constructed QFuture already reports itself as finished, so the future alone cannot
  // tell whether a decoding was started.
  bool started = false;
  QFuture<QImage> picture;
};

// One instance serves the whole process. Its fields have no lock, so startLoading and the logo
// constructor belong on the same thread.
TAppLogoDecoding& appLogoDecoding() {
  static TAppLogoDecoding decoding;
  return decoding;
}
}  // namespace

// ------------------------------------------------------------------------------------------------ TAppLogo

void TAppLogo::startLoading() {
  TAppLogoDecoding& decoding = appLogoDecoding();
  if (decoding.started) return;
  decoding.started = true;
  // The path is resolved on the calling thread, before the worker runs. The worker yields a QImage
  // because a QPixmap belongs to the GUI thread; each logo converts the result itself.
  decoding.picture = QtConcurrent::run([path = TAppPaths::asset(QString::fromLatin1(kAsset))] { return QImage(path); });
}

TAppLogo::TAppLogo(double width, QWidget* parent) : QWidget(parent), m_width(width) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const QString path = TAppPaths::asset(QString::fromLatin1(kAsset));
  const TAppLogoDecoding& decoding = appLogoDecoding();
  // With no decoding started, the picture is loaded right here and the constructor waits for it.
  if (!decoding.started) {
    m_picture = QPixmap(path);
  } else if (decoding.picture.isFinished()) {
    m_picture = QPixmap::fromImage(decoding.picture.result());
  } else {
    // The layout needs only the picture's size; the picture is drawn once decoded.
    m_pictureSize = QImageReader(path).size();
    // Until the result arrives, aspect() works from the size read above; afterwards the picture's
    // own size takes over. The layout is told again because the two can differ, for instance when
    // the reader could not give a size and the aspect was taken as 1.
    continueWhileAlive(finishedOnUiThread(decoding.picture), this, [this](const QImage& picture) {
      m_picture = QPixmap::fromImage(picture);
      m_pictureSize = {};
      updateGeometry();
      update();
    });
  }
}

TAppLogo* TAppLogo::shareOfWidth(double share, QWidget* parent) {
  auto* logo = new TAppLogo(0, parent);
  logo->m_share = share;
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts ask for heightForWidth only when the policy carries this flag. Without it the logo's
  // height would not follow the width it is given.
  policy.setHeightForWidth(true);
  logo->setSizePolicy(policy);
  return logo;
}

// Height over width: a picture of 400 by 200 gives 0.5. While no size is known the logo counts as
// square, which also avoids a division by zero.
double TAppLogo::aspect() const {
  const QSize size = m_picture.isNull() ? m_pictureSize : m_picture.size();
  return size.isEmpty() ? 1.0 : double(size.height()) / size.width();
}

double TAppLogo::logoWidth() const { return m_share ? *m_share * width() : m_width; }

QSize TAppLogo::sizeHint() const {
  // 200 is a nominal width for layouts that ask before a real one is known; the height given with
  // it follows the same rule as any other width.
  if (m_share) return QSize(200, heightForWidth(200));
  return QSize(qRound(m_width), qRound(m_width * aspect()));
}

// A logo sized by share may shrink to nothing as far as layouts are concerned, so a height cap set
// from outside can take effect; a fixed logo insists on its full size.
QSize TAppLogo::minimumSizeHint() const { return m_share ? QSize(0, 0) : sizeHint(); }

// At share 0.4 and aspect 0.5, a width of 500 gives a height of 100. A fixed logo ignores the
// width asked about.
int TAppLogo::heightForWidth(int width) const { return m_share ? qRound(*m_share * width * aspect()) : sizeHint().height(); }

void TAppLogo::paintEvent(QPaintEvent*) {
  if (m_picture.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Contain: the whole picture at the logo's width, centred, never cropped.
  const QSizeF box(logoWidth(), logoWidth() * aspect());
  // Bounding the box by the widget makes a height cap shrink the picture as a whole. A box of 200
  // by 100 in a widget of 500 by 64 becomes 200 by 64, and a 400 by 200 picture is then drawn at
  // 128 by 64.
  const QSizeF fitted = QSizeF(m_picture.size()).scaled(box.boundedTo(QSizeF(size())), Qt::KeepAspectRatio);
  p.drawPixmap(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_picture,
               QRectF(m_picture.rect()));
}

// -------------------------------------------------------------------------------- TPendingVerificationText

TPendingVerificationText::TPendingVerificationText(const QString& email, QWidget* parent)
    : TText(TAuthenticationStrings::pending_verification,
            [](const TThemeData& t) { return t.textStyles().mediumTitleTextStyle; }, TText::onSurface(), parent) {
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setWordWrap(true);
  setEmail(email);
}

void TPendingVerificationText::setEmail(const QString& email) {
  // The address fills the named place in the translated sentence, so word order stays with the
  // translation. Each call sets the text anew, which lets one widget serve successive addresses.
  setTranslatable(TAuthenticationStrings::pending_verification, {{QStringLiteral("email"), email}});
}

// --------------------------------------------------------------------------------- TAuthenticationScaffold

TAuthenticationScaffold::TAuthenticationScaffold(QWidget* body, AppSettingsNotifier* settings, QWidget* parent)
    : QWidget(parent), m_settings(providedOr(settings, appSettingsProvider)), m_body(body) {
  m_toDark = new TIconButton(TIcon::materialOutlined(kAuthScaffoldDarkMode), TGeneralStrings::dark_mode);
  m_toLight = new TIconButton(TIcon::materialOutlined(kAuthScaffoldLightMode), TGeneralStrings::light_mode);
  m_language = new TIconButton(TIcon::material(kAuthScaffoldLanguage), TLanguageStrings::language);
  connect(m_toDark, &QAbstractButton::clicked, this, [this] { m_settings.setThemeMode(TThemeMode::dark); });
  connect(m_toLight, &QAbstractButton::clicked, this, [this] { m_settings.setThemeMode(TThemeMode::light); });
  // The sheet is created on each click and given this scaffold's notifier, so a choice made there
  // reaches the same settings the theme buttons use.
  connect(m_language, &QAbstractButton::clicked, this,
          [this] { TBottomSheet::show(this, [this] { return new TLanguageBottomSheet(&m_settings); }); });

  // Both theme buttons share one slot, so the app bar holds a single action there whichever of
  // them is showing.
  auto* themeSlot = new QWidget();
  auto* themeRow = new QHBoxLayout(themeSlot);
  themeRow->setContentsMargins(0, 0, 0, 0);
  themeRow->setSpacing(0);
  themeRow->addWidget(m_toDark);
  themeRow->addWidget(m_toLight);
  auto* bar = new TAppBar(new QWidget(), {themeSlot, m_language}, false);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  column->addWidget(new TCenteredConstrainedScrollView(body), 1);

  connect(&m_settings, &TNotifierBase::changed, this, &TAuthenticationScaffold::followSettings);
  TWidgetTheme::watch(this, [this] { update(); });
  // Both buttons exist by now, and the signal covers later changes only, so the first choice
  // between them is made here.
  followSettings();
}

void TAuthenticationScaffold::followSettings() {
  // Only whether the mode is light matters: dark and follow-the-system both offer light.
  const bool light = m_settings.state().themeMode == TThemeMode::light;
  m_toDark->setVisible(light);
  m_toLight->setVisible(!light);
}

// Answers from the settings and not from the visibility flags; the condition must stay the same as
// in followSettings, or the button returned would be the hidden one.
TIconButton* TAuthenticationScaffold::themeButton() const {
  return m_settings.state().themeMode == TThemeMode::light ? m_toDark : m_toLight;
}

void TAuthenticationScaffold::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The colour is looked up on every paint, so the repaint requested by the theme watch is enough
  // to follow a theme change.
  p.fillRect(rect(), TWidgetTheme::theme(this).scaffoldBackgroundColor);
}

// ------------------------------------------------------------------------------------ texts and links

namespace {
TText::StyleOf authSmallTitle() {
  return [](const TThemeData& t) { return t.textStyles().smallTitleTextStyle; };
}
}  // namespace

TNoAccountText::TNoAccountText(QWidget* parent)
    : TText(TAuthenticationStrings::no_account, authSmallTitle(), TText::onSurface(), parent) {}

TAlreadyRegisteredText::TAlreadyRegisteredText(QWidget* parent)
    : TText(TAuthenticationStrings::already_registered, authSmallTitle(), TText::onSurface(), parent) {}

TRegisterNowLink::TRegisterNowLink(TAuthenticationActions* authentication, QWidget* parent)
    : THyperLink(TAuthenticationStrings::register_now, {}, parent) {
  connect(this, &THyperLink::tapped, this, [this, authentication] {
    // The actions are looked up on the tap, not when the link is built. The reset goes first
    // because the sign-up view reads the authentication state as soon as it is constructed.
    providedOr(authentication, authenticationActionsProvider).reset();
    TAuthenticationNavigation::replace(this, QStringLiteral("register"));
  });
}

TLoginNowLink::TLoginNowLink(TAuthenticationActions* authentication, QWidget* parent)
    : THyperLink(TAuthenticationStrings::login_now, {}, parent) {
  connect(this, &THyperLink::tapped, this, [this, authentication] {
    // Resets first here too, so the state of a registration is dealt with before the sign-in page
    // replaces this one.
    providedOr(authentication, authenticationActionsProvider).reset();
    TAuthenticationNavigation::replace(this, QStringLiteral("login"));
  });
}

TAuthPromptRow::TAuthPromptRow(TText* leadIn, THyperLink* link, QWidget* parent)
    : QWidget(parent), m_leadIn(leadIn), m_link(link), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(6);
  // Together with the closing stretch this centres the pair, across the row when side by side and
  // down it when stacked.
  m_layout->addStretch(1);
  m_layout->addWidget(leadIn, 0, Qt::AlignCenter);
  m_layout->addWidget(link, 0, Qt::AlignCenter);
  m_layout->addStretch(1);
  m_leadIn->setAlignment(Qt::AlignCenter);
  m_link->setAlignment(Qt::AlignCenter);
}

bool TAuthPromptRow::isSideBySide() const { return m_layout->direction() == QBoxLayout::LeftToRight; }

void TAuthPromptRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Measures what both texts want, not their present widths, which depend on the direction being
  // chosen. With 150 and 100 plus the spacing of 6 they need 256: a row of 256 keeps them side by
  // side, one of 255 stacks them.
  const int needed = m_leadIn->naturalWidth() + m_layout->spacing() + m_link->naturalWidth();
  const auto direction = needed <= event->size().width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Setting a direction invalidates the layout, so it is done only on a real change and not on
  // every resize step.
  if (direction != m_layout->direction()) m_layout->setDirection(direction);
}

// -------------------------------------------------------------------------------- TBackToLoginOrAppButton

TBackToLoginOrAppButton::TBackToLoginOrAppButton(TAuthenticationActions* authentication, QWidget* parent)
    : TButton(providedOr(authentication, authenticationActionsProvider).isAuthenticated()
                  ? TTranslatable(TGeneralStrings::return_to_app)
                  : TTranslatable(TGeneralStrings::return_to_login),
              {.variant = TButton::Variant::elevated},
              parent),
      m_target(providedOr(authentication, authenticationActionsProvider).isAuthenticated() ? QStringLiteral("root")
                                                                                           : QStringLiteral("login")) {
  // Label and target were both chosen from the session at construction, so they agree with each
  // other; signing in or out later changes neither on an existing button.
  connect(this, &QAbstractButton::clicked, this, [this] { TAuthenticationNavigation::go(this, m_target); });
}
