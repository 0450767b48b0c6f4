/*
 * Builds the account screen as a list of groups that depends on who is working, and puts a
 * question before the account and device actions. A tapped row gives confirmThen() a dialog to
 * make and an action to run; the dialog closes with true or false, and only true reaches the
 * session. The newsletter switch takes another path: it writes to the user settings without a
 * question and is set again when they report a change. Session and user settings are held by
 * reference, so both must outlive the view.
 */
#include "features/settings/ui/account/account_settings.page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/authentication/authentication.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "features/settings/domain/settings_session.h"
#include "features/settings/ui/settings_dialogs.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"

namespace {
// The values lie in Unicode's private use area, so each makes sense only with the icon set named
// where it is used, material or materialOutlined.
constexpr char32_t kAccountEmail = 0xe0be, kAccountLockReset = 0xeade, kAccountDeleteForever = 0xe92b,
                   kAccountMail = 0xe158, kAccountCloudUpload = 0xe2c3, kAccountDelete = 0xe872;

// The base dialog takes a single content widget, so the two paragraphs are wrapped in one box. The
// box has no parent yet; the caller must pass it on, as TDeleteAccountDialog does at once.
QWidget* deleteAccountContent() {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(TDialog::bodyText(TAccountSettingsStrings::delete_account_confirmation));
  column->addWidget(TDialog::bodyText(TAccountSettingsStrings::delete_account_email_confirmation));
  return box;
}
}  // namespace

// The answer is the value given to closeDialogWith(): true for OK, false for cancel. confirmThen()
// depends on that order; swapped, cancel would start the e-mail change.
TChangeEmailDialog::TChangeEmailDialog(QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(TAccountSettingsStrings::change_email),
                      TDialog::bodyText(TAccountSettingsStrings::change_email_confirmation), TGeneralStrings::ok,
                      TGeneralStrings::cancel, closeDialogWith(true), closeDialogWith(false), false, parent) {}

TDeleteAccountDialog::TDeleteAccountDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TAccountSettingsStrings::delete_account), deleteAccountContent(),
                          closeDialogWith(true), closeDialogWith(false), parent) {}

TCopyLocalDataDialog::TCopyLocalDataDialog(QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(TAccountSettingsStrings::copy_local_data),
                      TDialog::bodyText(TAccountSettingsStrings::copy_local_data_confirmation), TGeneralStrings::copy,
                      TGeneralStrings::cancel, closeDialogWith(true), closeDialogWith(false), false, parent) {}

TDeleteLocalDataDialog::TDeleteLocalDataDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TAccountSettingsStrings::delete_local_data),
                          TDialog::bodyText(TAccountSettingsStrings::delete_local_data_confirmation),
                          closeDialogWith(true), closeDialogWith(false), parent) {}

// A session or notifier passed in is used in place of the provided one; null, the default, selects
// the provider.
TAccountSettingsView::TAccountSettingsView(TSettingsSession* session, UserSettingsNotifier* userSettings,
                                           QWidget* parent)
    : QWidget(parent),
      m_session(providedOr(session, settingsSessionProvider)),
      m_userSettings(providedOr(userSettings, userSettingsProvider)),
      m_list(new TSettingsListView()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      new TAppScaffold({.primary = false, .title = TAccountSettingsStrings::title, .body = m_list}, this));

  // Who is working is read once: the screen is left when the session changes.
  const TAuthenticationState& auth = m_session.state();
  // The status alone does not decide, since isGuest is tested as well. Authenticated and not a
  // guest gives all three groups; a guest gets only the row that deletes local data; someone who
  // is neither gets the newsletter and local data groups, but no account group.
  const bool account = auth.status == TAuthenticationStatus::authenticated && !auth.isGuest;
  const bool guest = auth.isGuest;
  if (account) {
    m_list->addGroup(new TSettingsGroup(
        {.title = TAccountSettingsStrings::account_data,
         .children = {
             new TSettingsListTile({.title = TAccountSettingsStrings::change_email,
                                    .icon = TIcon::materialOutlined(kAccountEmail),
                                    .onTap =
                                        [this] {
                                          confirmThen([] { return new TChangeEmailDialog(); },
                                                      [this] { m_session.requestEmailChange(); });
                                        }}),
             new TSettingsListTile({.title = TAccountSettingsStrings::reset_password,
                                    .icon = TIcon::material(kAccountLockReset),
                                    .onTap =
                                        [this] {
                                          confirmThen([] { return new TResetPasswordDialog(false); },
                                                      [this] { m_session.resetPassword(); });
                                        }}),
             new TSettingsListTile({.title = TAccountSettingsStrings::delete_account,
                                    .subtitle = TAccountSettingsStrings::delete_account_description,
                                    .icon = TIcon::materialOutlined(kAccountDeleteForever),
                                    .onTap = [this] {
                                      confirmThen([] { return new TDeleteAccountDialog(); },
                                                  [this] { m_session.deleteAccount(); });
                                    }})}}));
  }
  if (!guest) {
    // The future of the write is not awaited; the switch takes its value from the notifier's state
    // through the changed signal below.
    m_newsletter = TSettingsListTile::switchButton(
        [this](bool value) { m_userSettings.toggleNewsletter(value); }, TAccountSettingsStrings::newsletter,
        newsletterValue(),
        {.description = TAccountSettingsStrings::newsletter_description, .icon = TIcon::materialOutlined(kAccountMail)});
    m_newsletter->setObjectName(QStringLiteral("newsletterSwitch"));
    m_list->addGroup(
        new TSettingsGroup({.title = TAccountSettingsStrings::notifications_group, .children = {m_newsletter}}));
    // Connected inside this branch because m_newsletter is set only here and stays null for a
    // guest. With this as the receiver, Qt drops the connection when the view is destroyed.
    connect(&m_userSettings, &TNotifierBase::changed, this, [this] { m_newsletter->setValue(newsletterValue()); });
  }
  QList<QWidget*> local;
  // A guest is not offered the copy. The delete row is added in both cases, so the group is never
  // empty.
  if (!guest) {
    local << new TSettingsListTile({.title = TAccountSettingsStrings::copy_local_data,
                                    .subtitle = TAccountSettingsStrings::copy_local_data_description,
                                    .icon = TIcon::materialOutlined(kAccountCloudUpload),
                                    .onTap = [this] {
                                      confirmThen([] { return new TCopyLocalDataDialog(); },
                                                  [this] { m_session.copyLocalDataToSynced(); });
                                    }});
  }
  local << new TSettingsListTile({.title = TAccountSettingsStrings::delete_local_data,
                                  .subtitle = TAccountSettingsStrings::delete_local_data_description,
                                  .icon = TIcon::materialOutlined(kAccountDelete),
                                  .onTap = [this] {
                                    confirmThen([] { return new TDeleteLocalDataDialog(); },
                                                [this] { m_session.deleteLocalData(); });
                                  }});
  m_list->addGroup(new TSettingsGroup({.title = TAccountSettingsStrings::local_data, .children = local}));
}

// Missing settings, whether still loading or because the user has no row, count as not subscribed.
// The changed signal corrects the switch once a row arrives.
bool TAccountSettingsView::newsletterValue() const {
  const auto& settings = m_userSettings.state().settings;
  return settings ? settings->newsletterSubscribed : false;
}

// askToConfirm() gives a future, so this returns before the user has answered, and the action is
// therefore copied into the continuation. The actions capture the view's bare this, which is why
// they must not run once the view is gone.
void TAccountSettingsView::confirmThen(std::function<QWidget*()> dialog, std::function<void()> action) {
  // Only a true answer goes on, and only while this screen is still there.
  continueWhileAlive(askToConfirm(this, dialog), this, [action](bool confirmed) {
    if (confirmed) action();
  });
}

// Null arguments go through unchanged, as the view itself falls back to the providers.
TAccountSettingsPage::TAccountSettingsPage(TSettingsSession* session, UserSettingsNotifier* userSettings,
                                           QWidget* parent)
    : QWidget(parent), m_view(new TAccountSettingsView(session, userSettings, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}
