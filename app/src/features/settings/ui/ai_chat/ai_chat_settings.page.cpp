/*
 * Shows the chat history switch and, if the links offer it, a row that deletes all chats. Turning
 * the switch off asks through onWillChange first; the row asks when tapped and then calls the
 * link. A change in the user settings sets the switch again from historyValue(), so the stored
 * state decides what it shows. The deletion itself lies outside this screen and is reached only
 * through TSettingsLinks.
 */
#include "features/settings/ui/ai_chat/ai_chat_settings.page.h"

#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/settings/domain/bloc/user_settings.notifier.h"
#include "features/settings/ui/ai_chat/ai_chat_settings.strings.h"
#include "features/settings/ui/settings.strings.h"
#include "features/settings/ui/settings_dialogs.h"
#include "features/settings/ui/settings_links.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/switch.widget.h"

namespace {
constexpr char32_t kAiChatHistory = 0xe889, kAiChatDeleteForever = 0xe92b;
}  // namespace

TDisableChatHistoryDialog::TDisableChatHistoryDialog(QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(TAiChatSettingsStrings::disable_chat_history_confirmation_title),
                      TDialog::bodyText(TAiChatSettingsStrings::disable_chat_history_confirmation_message),
                      TGeneralStrings::ok, TGeneralStrings::cancel, closeDialogWith(true), closeDialogWith(false),
                      false, parent) {}

// The delete button answers true and cancel false, which is the bool the row's continuation tests
// before it calls the link.
TDeleteAllChatsDialog::TDeleteAllChatsDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TAiChatSettingsStrings::delete_all_chats_confirmation_title),
                          TDialog::bodyText(TAiChatSettingsStrings::delete_all_chats_confirmation_message),
                          closeDialogWith(true), closeDialogWith(false), parent) {}

TAiChatSettingsView::TAiChatSettingsView(UserSettingsNotifier* userSettings, QWidget* parent)
    : QWidget(parent), m_userSettings(providedOr(userSettings, userSettingsProvider)), m_list(new TSettingsListView()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold({.primary = false,
                                      .title = TAiChatSettingsStrings::title,
                                      .subtitle = TTranslatable(TSettingsStrings::title),
                                      .body = m_list},
                                     this));

  m_history = TSettingsListTile::switchButton(
      [this](bool value) { m_userSettings.toggleChatHistory(value); }, TAiChatSettingsStrings::enable_chat_history,
      historyValue(),
      {.description = TAiChatSettingsStrings::enable_chat_history_description,
       .icon = TIcon::material(kAiChatHistory),
       // Turning the history on needs no confirmation; turning it off does.
       .onWillChange = [this](bool value) -> QFuture<bool> {
         // onWillChange has to give a future in both cases, so the yes comes as one that is
         // already finished.
         if (value) return readyFuture(true);
         return askToConfirm(this, [] { return new TDisableChatHistoryDialog(); });
       }});
  m_history->setObjectName(QStringLiteral("chatHistorySwitch"));
  QList<QWidget*> rows{m_history};
  // Checked once while building: a link set later adds no row, and m_deleteAll stays null.
  if (TSettingsLinks::instance().deleteAllChats) {
    m_deleteAll = new TSettingsListTile(
        {.title = TAiChatSettingsStrings::delete_all_chats,
         .subtitle = TAiChatSettingsStrings::delete_all_chats_description,
         .icon = TIcon::materialOutlined(kAiChatDeleteForever),
         .onTap = [this] {
           continueWhileAlive(askToConfirm(this, [] { return new TDeleteAllChatsDialog(); }), this, [](bool confirmed) {
             // Read again after the answer, since the link may have changed while the dialog was
             // open.
             const auto& deleteAll = TSettingsLinks::instance().deleteAllChats;
             if (confirmed && deleteAll) deleteAll();
           });
         }});
    rows << m_deleteAll;
  }
  m_list->addGroup(new TSettingsGroup({.children = rows}));
  // Must come after m_history is assigned, because the handler uses it and the member has no
  // default value.
  connect(&m_userSettings, &TNotifierBase::changed, this, [this] { m_history->setValue(historyValue()); });
}

// The optional is also empty for a user without a row, which gives true as well; the newsletter
// switch counts as off in that case.
bool TAiChatSettingsView::historyValue() const {
  // Until the settings are loaded the history counts as on, as the stored default.
  const auto& settings = m_userSettings.state().settings;
  return settings ? settings->aiChatHistoryEnabled : true;
}

TAiChatSettingsPage::TAiChatSettingsPage(UserSettingsNotifier* userSettings, QWidget* parent)
    : QWidget(parent), m_view(new TAiChatSettingsView(userSettings, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}
