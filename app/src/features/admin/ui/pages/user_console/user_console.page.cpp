/*
 * Shows the users held by a notifier as a table, one row per user, with buttons that open a user's
 * horoscopes or ask to delete the user. The page keeps no copy of the list: a click on refresh or
 * a confirmed delete goes to the notifier, and its changed signal makes the page build its body
 * anew from the current state. The title bar and refresh button stay in place meanwhile. Role
 * names are drawn as small coloured chips that take font and colours from the theme.
 */
#include "features/admin/ui/pages/user_console/user_console.page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "features/admin/admin.routes.h"
#include "features/admin/domain/bloc/user_console_admin.notifier.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_table.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/scroll_views.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr char32_t kConsoleRefreshIcon = 0xe5d5;    // refresh
constexpr char32_t kConsoleHoroscopesIcon = 0xe8ef;  // list
constexpr char32_t kConsoleDeleteIcon = 0xe872;      // delete (outlined)
constexpr char32_t kConsolePeopleIcon = 0xe7fb;      // people
const QString kNoValue = QStringLiteral("–");

// The fallback applies only when the key is absent; a key that is present with a null value gives
// an empty string instead.
QString consoleText(const QVariantMap& user, const char* key, const QString& missing) {
  return user.contains(QLatin1String(key)) ? user.value(QLatin1String(key)).toString() : missing;
}

QWidget* consoleUserTable(const QList<QVariantMap>& users, TAdminUserConsolePage* page) {
  QList<QList<QWidget*>> rows;
  for (const QVariantMap& user : users) {
    const QString id = consoleText(user, "id", {});
    const QString email = consoleText(user, "email", kNoValue);
    // A user without an email entry is labelled by id, so the horoscope list still gets a usable
    // label.
    const QString label = email == kNoValue ? id : email;

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    auto* open = new TIconButton(TIcon::material(kConsoleHoroscopesIcon), adminText(QStringLiteral("List horoscopes")), 22);
    open->setColorOf([](const QWidget* b) { return TWidgetTheme::scheme(b).primary; });
    // The strings are captured by value because the loop's locals are gone by the time of a click.
    // With the page as context, the connection ends when the page is destroyed. Without a
    // registered push handler the click does nothing.
    QObject::connect(open, &QAbstractButton::clicked, page, [id, label] {
      if (const auto& push = TAdminNavigation::pushUserHoroscopes()) push({.userId = id, .userLabel = label});
    });
    auto* remove = new TIconButton(TIcon::materialOutlined(kConsoleDeleteIcon), adminText(QStringLiteral("Delete")), 22);
    remove->setColorOf([](const QWidget* b) { return TWidgetTheme::scheme(b).error; });
    QObject::connect(remove, &QAbstractButton::clicked, page, [page, id, email] { page->confirmDelete(id, email); });
    actionRow->addWidget(open);
    actionRow->addWidget(remove);

    QWidget* roles = nullptr;
    // A missing roles entry converts to an empty list, so it shows the same dash as a user with no
    // roles.
    const QStringList names = user.value(QStringLiteral("roles")).toStringList();
    if (names.isEmpty()) {
      roles = new TText(adminText(kNoValue), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant());
    } else {
      roles = new QWidget;
      auto* chips = new QHBoxLayout(roles);
      chips->setContentsMargins(0, 0, 0, 0);
      chips->setSpacing(4);
      for (const QString& name : names) chips->addWidget(new TAdminRoleChip(name));
      chips->addStretch();
    }
    // A missing or non-numeric count converts to 0, and a fraction is cut off, so 7.9 shows as 7.
    const qint64 count = qint64(user.value(QStringLiteral("horoscopeCount")).toDouble());
    // The cells must keep the order of the column headings passed to the table below.
    rows.append({actions, new TText(adminText(email)), roles, new TText(adminText(QString::number(count)))});
  }
  auto* table = new TAdminDataTable({QStringLiteral("Actions"), QStringLiteral("Email"), QStringLiteral("Role"), QStringLiteral("Horoscopes")},
                                    rows, {3});
  table->setObjectName(QStringLiteral("userTable"));
  return adminScrollingTable(table);
}

}  // namespace

TAdminRoleChip::TAdminRoleChip(QString role, QWidget* parent) : QWidget(parent), m_role(std::move(role)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The weight is set on top of the theme's font, so both steps run again on a theme change. The
  // size hint is measured from this font, hence the geometry update as well as the repaint.
  TWidgetTheme::watch(this, [this] {
    setFont(TWidgetTheme::font(TWidgetTheme::theme(this).textTheme.labelSmall));
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
    updateGeometry();
    update();
  });
}

QColor TAdminRoleChip::color() const {
  const TColorScheme& scheme = TWidgetTheme::scheme(this);
  if (m_role == QLatin1String("owner")) return scheme.error;
  // A scheme may leave the tertiary colour unset; admins then look like ordinary roles.
  if (m_role == QLatin1String("admin")) return scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
  return scheme.secondary;
}

QSize TAdminRoleChip::sizeHint() const {
  const QFontMetrics metrics(font());
  // Text 30 wide and 14 high gives a chip of 44 by 20; as the text is drawn centred, that leaves 7
  // pixels at each side and 3 above and below.
  return {metrics.horizontalAdvance(m_role) + 12 + 2, metrics.height() + 4 + 2};
}

void TAdminRoleChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor c = color();
  // Half a pixel inset puts the centre of the 1-pixel pen inside the widget, so the outline is
  // neither clipped nor blurred.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(TWidgetTheme::withOpacity(c, 0.4), 1));
  painter.setBrush(TWidgetTheme::withOpacity(c, 0.12));
  painter.drawRoundedRect(box, 6, 6);
  painter.setPen(c);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, m_role);
}

TAdminUserConsolePage::TAdminUserConsolePage(UserConsoleAdminNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_notifier(providedOr(notifier, userConsoleAdminProvider)) {
  auto* refresh = new TIconButton(TIcon::material(kConsoleRefreshIcon), adminText(QStringLiteral("Refresh")));
  refresh->setObjectName(QStringLiteral("refresh"));
  connect(refresh, &QAbstractButton::clicked, this, [this] { m_notifier.loadUsers(); });
  m_body = new QWidget;
  // The body needs its layout before the next line dereferences it.
  new QVBoxLayout(m_body);
  m_body->layout()->setContentsMargins(0, 0, 0, 0);
  auto* scaffold = new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("User Console")), .actions = {refresh}, .body = m_body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  connect(&m_notifier, &TNotifierBase::changed, this, [this] { rebuild(); });
  // The first build shows whatever state the notifier already holds, without waiting for a change.
  rebuild();
}

void TAdminUserConsolePage::rebuild() {
  const TUserConsoleAdminState& state = m_notifier.state();
  QWidget* next = nullptr;
  using Kind = TUserConsoleAdminState::Kind;
  // Each special view requires an empty list, so users already loaded stay visible during a reload
  // or after an error: five users with kind loading still give the table.
  if (state.users.isEmpty() && (state.kind == Kind::loading || state.kind == Kind::initial)) {
    next = new QWidget;
    auto* centre = new QVBoxLayout(next);
    centre->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  } else if (state.users.isEmpty() && state.kind == Kind::error) {
    next = adminCenteredMessage(QStringLiteral("Error: ") + state.error, [](const TThemeData& t) { return t.colorScheme.error; },
                                std::nullopt, TText::role(&TTextTheme::bodyLarge));
  } else if (state.users.isEmpty()) {
    next = adminCenteredMessage(QStringLiteral("No users found"), {}, TIcon::material(kConsolePeopleIcon));
  } else {
    next = consoleUserTable(state.users, this);
  }
  adminReplaceContent(m_body, next, QStringLiteral("consoleBody"));
}

void TAdminUserConsolePage::confirmDelete(const QString& userId, const QString& email) {
  // The dialog can still be open when the notifier is destroyed; the guarded pointer then turns
  // null and confirming only closes the dialog. The email serves just the question's text, while
  // deletion goes by user id.
  QPointer<UserConsoleAdminNotifier> notifier(&m_notifier);
  TDialog::show(this, [userId, email, notifier] {
    return new TOkCancelDialog(
        TDialog::titleText(adminText(QStringLiteral("Delete User"))),
        TDialog::bodyText(adminText(QStringLiteral("Are you sure you want to delete \"%1\"? This cannot be undone.").arg(email))),
        adminText(QStringLiteral("Delete")), TTranslatable(TGeneralStrings::cancel),
        [userId, notifier](TDialog* dialog) {
          TDialog::close(dialog);
          if (notifier) notifier->deleteUser(userId);
        },
        {}, true);
  });
}
