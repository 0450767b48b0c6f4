/*
 * Draws the side panel page that lists one horoscope's chats and lets the user reopen, start or
 * delete them. The page keeps no chat data of its own: it reads the chat notifier's state and
 * builds its whole content again whenever the chat, the loading state or the theme changes. A tap
 * on a row or on the new-chat button goes through leave(), which closes the page first and only
 * then asks the notifier for the conversation. Deletions pass through a confirming dialog before
 * they reach the notifier, and its change signal brings the result back to the screen.
 */
#include "features/chat/ui/chat_history.view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "astro/chart/chart.strings.h"
#include "astro/dates/date_time.extension.h"
#include "core/loading/loading.notifier.h"
#include "core/utils/async.h"
#include "core/utils/timer.h"
#include "features/chat/domain/chat.strings.h"
#include "features/settings/settings.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/circle_icon.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/gap.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr char32_t kChatListChatIcon = 0xe0b7, kChatListBinIcon = 0xe872, kChatListMoreIcon = 0xe5d4,
                   kChatListDeleteForeverIcon = 0xe92b, kChatListAddIcon = 0xe145, kChatListInfoIcon = 0xe88e,
                   kChatListBubbleIcon = 0xe0cb, kChatListKeyOffIcon = 0xeb84;
// rebuild() asks the loading notifier about exactly this text, so whatever marks the chat list as
// loading has to use the same key, or the spinner does not show.
const QString kChatListLoadingKey = QStringLiteral("TChatLoadChatList");

// Gives a function of the theme instead of a fixed colour, so the text can work out its colour
// from whichever theme it is handed.
TText::ColorOf chatListSecondary() {
  return [](const TThemeData& t) { return t.colorScheme.onSurfaceVariant; };
}

// A small rounded label on a tinted ground.
class TChatBadge : public QWidget {
 public:
  explicit TChatBadge(TTranslatable text, QWidget* parent = nullptr) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* label = new TText(std::move(text),
                            [](const TThemeData& t) {
                              // A copy, so the heavier weight stays with this label and the shared
                              // theme style is left as it was.
                              TTextStyle s = t.textTheme.labelSmall;
                              s.fontWeight = 600;
                              return s;
                            },
                            TText::primary(), this);
    layout->addWidget(label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The current row fills itself with the same tint, so there the two layers add up: with an
    // opaque primary, 1 - 0.9 * 0.9 gives about 0.19 under the label.
    painter.setBrush(TWidgetTheme::withOpacity(TWidgetTheme::scheme(this).primary, 0.1));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

}  // namespace

// ---- list item

TChatListItem::TChatListItem(const TChat& chat, bool isCurrent, std::function<void()> onTap, std::function<void()> onDelete,
                             QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_isCurrent(isCurrent) {
  setObjectName(QStringLiteral("TChatListItem"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(16);
  const TColorScheme& scheme = TWidgetTheme::scheme(this);
  // A theme may leave surfaceContainerHighest unset, which makes the colour invalid; the plain
  // surface stands in for it then.
  const QColor ground = isCurrent ? scheme.primary
                                  : (scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface);
  const QColor ink = isCurrent ? scheme.onPrimary : scheme.onSurfaceVariant;
  row->addWidget(new TCircleIcon(TIcon::material(kChatListChatIcon), nullptr, 20, 40, ground, ink, 0, this));

  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  // A chat without a title yet shows the translated "new chat" text; a real title is shown as it
  // is, in every language.
  m_title = new TText(chat.title.isEmpty() ? TTranslatable(TChatStrings::new_chat) : asTranslatable(chat.title),
                      [isCurrent](const TThemeData& t) {
                        TTextStyle s = t.textTheme.titleSmall;
                        s.fontWeight = isCurrent ? 700 : 400;
                        return s;
                      },
                      {}, this);
  m_title->setMaximumLines(1);
  texts->addWidget(m_title);
  auto* subtitleRow = new QHBoxLayout();
  subtitleRow->setSpacing(0);
  TTranslatable subtitle = TChartStrings::natal_chart;
  if (chat.initialTransitTime) {
    // The moment is shown in the viewer's own time zone, so the date can differ from the stored
    // one: 22:30 UTC reads as 00:30 on the next day at UTC+2.
    const TAstroDateTime moment = TAstroDateTime::fromQDateTime(chat.initialTransitTime->toLocalTime());
    // The line is put together for the locale asked for, so the label and the date share one
    // language. The moment is captured by value because the function outlives the chat reference
    // given to the constructor.
    subtitle = localizedText([moment](const QLocale& locale) {
      return TTranslatable(TChartStrings::transits).trLocale(locale) + QStringLiteral(": ") +
             TDateTimeExtension::toLocalizedAstroDisplayString(moment, locale);
    });
  }
  m_subtitle = new TText(subtitle, TText::role(&TTextTheme::bodySmall), chatListSecondary(), this);
  m_subtitle->setMaximumLines(1);
  // Ignoring the width hint keeps a long subtitle from widening the row; the stretch of 1 gives it
  // whatever the badge leaves over.
  m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitleRow->addWidget(m_subtitle, 1);
  if (chat.isTemporary) {
    subtitleRow->addWidget(new HGap(8, this));
    m_badge = new TChatBadge(TChatStrings::temp_badge, this);
    m_badge->setObjectName(QStringLiteral("chatTempBadge"));
    subtitleRow->addWidget(m_badge);
  }
  texts->addLayout(subtitleRow);
  row->addLayout(texts, 1);
  m_delete = new TIconButton(TIcon::materialOutlined(kChatListBinIcon), TChatStrings::delete_chat, 24, 8, this);
  // An empty callback is allowed; the button then does nothing.
  connect(m_delete, &TIconButton::clicked, this, [onDelete = std::move(onDelete)] { if (onDelete) onDelete(); });
  row->addWidget(m_delete);
}

QString TChatListItem::titleText() const { return m_title->translatable().tr(); }
QString TChatListItem::subtitleText() const { return m_subtitle->translatable().tr(); }

void TChatListItem::paintEvent(QPaintEvent*) {
  if (!m_isCurrent) return;
  QPainter painter(this);
  painter.fillRect(rect(), TWidgetTheme::withOpacity(TWidgetTheme::scheme(this).primary, 0.1));
}

void TChatListItem::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press, even when the pointer has moved away,
  // so the bounds check lets the user cancel a tap by dragging off the row.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

// ---- dialogs

TDeleteConversationDialog::TDeleteConversationDialog(const TChat& chat, ChatNotifier* chatNotifier, QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TChatStrings::delete_chat), TDialog::bodyText(TChatStrings::confirm_delete),
                          [chat, chatNotifier](TDialog* dialog) {
                            // The dialog closes with true before the deletion starts. What follows
                            // uses only the captured chat copy and notifier pointer, so it does
                            // not matter when the dialog itself goes away.
                            TDialog::close(dialog, true);
                            // Without a notifier from the caller, the application's own chat
                            // provider does the deletion.
                            ChatNotifier& notifier = chatNotifier ? *chatNotifier : readProvider(chatProvider);
                            notifier.deleteConversation(chat);
                          },
                          [](TDialog* dialog) { TDialog::close(dialog, false); }, parent) {}

// Only reports the answer, true or false, and deletes nothing itself;
// TChatHistoryView::deleteAll() acts on the result.
TDeleteAllHoroscopeChatsDialog::TDeleteAllHoroscopeChatsDialog(QWidget* parent)
    : TDeleteCancelDialog(TDialog::titleText(TChatStrings::delete_all_chats),
                          TDialog::bodyText(TChatStrings::delete_all_chats_for_horoscope_confirmation_message),
                          [](TDialog* dialog) { TDialog::close(dialog, true); },
                          [](TDialog* dialog) { TDialog::close(dialog, false); }, parent) {}

// ---- history

TChatHistoryView::TChatHistoryView(TChatEnvironment environment, QString horoscopeId, NavigatorNotifier* navigator,
                                   std::function<void()> onBack, QWidget* parent)
    : TNavigatablePage(navigator, onBack, parent), m_env(std::move(environment)), m_horoscopeId(std::move(horoscopeId)),
      m_body(new QWidget()) {
  setObjectName(QStringLiteral("TChatHistoryView"));
  // This layout and m_body stay for the life of the page; rebuild() exchanges only the single
  // content widget inside.
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* more = new TIconButton(TIcon::material(kChatListMoreIcon), {}, 24, 8);
  connect(more, &TIconButton::clicked, this, [this, more] {
    // Each tap makes a new menu. Deleting it on close keeps old menus from piling up as children
    // of the button.
    auto* menu = new TPopupMenu(more);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(new TPopupMenuItem(
        {.leading = TIcon::material(kChatListDeleteForeverIcon), .label = TChatStrings::delete_all_chats, .onTap = [this] { deleteAll(); }},
        menu));
    menu->openBelow(more);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TAppScaffold(
      {.primary = false, .title = TChatStrings::chat_history, .actions = {more}, .body = m_body, .onBack = [this] { leave(); }}, this));
  connect(m_env.chat, &TNotifierBase::changed, this, &TChatHistoryView::rebuild);
  // The loading notifier is optional, and without it the spinner is never shown. The chat notifier
  // is used unchecked throughout the page, so it must be set and must outlive the page.
  if (m_env.loading) connect(m_env.loading, &TNotifierBase::changed, this, &TChatHistoryView::rebuild);
  // The rows take their colours when built: a change of mode builds them again.
  TWidgetTheme::watch(this, [this] { rebuild(); });
  // After the first frame: the horoscope's chats.
  TTimer::singleShot(0, this, [this] { m_env.chat->loadChatList(m_horoscopeId); });
}

void TChatHistoryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), TWidgetTheme::scheme(this).surface);
}

// Searches the widget tree on each call. The pointers hold only until the next rebuild(), and
// there are none while the key view, the spinner or the empty view is shown.
QList<TChatListItem*> TChatHistoryView::items() const { return m_body->findChildren<TChatListItem*>(); }

void TChatHistoryView::rebuild() {
  // The old content is not deleted on the spot because the change may come from a click inside it.
  // Nothing held by the old widgets carries over, the scroll position included.
  if (m_content) chatDiscardLater(m_content);
  m_content = new QWidget(m_body);
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_bodyLayout->addWidget(m_content);

  // Checked before everything else: without the key the page offers neither the list nor a new
  // chat, only the way to contact support. A callback that is not set counts as no missing key.
  if (m_env.keyMissing()) {
    auto* key = new QWidget(m_content);
    key->setObjectName(QStringLiteral("chatHistoryKeyView"));
    auto* box = new QVBoxLayout(key);
    box->setContentsMargins(32, 32, 32, 32);
    auto* line = new QHBoxLayout();
    line->setSpacing(12);
    line->addStretch(1);
    line->addWidget(TIcon::material(kChatListKeyOffIcon).build(std::nullopt, std::nullopt, key));
    auto* text = new TText(TChatStrings::encryption_key_unavailable_description, TText::role(&TTextTheme::titleMedium), {}, key);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    line->addWidget(text);
    line->addStretch(1);
    box->addStretch(1);
    box->addLayout(line);
    box->addSpacing(16);
    auto* contact = new TButton(THelpSettingsStrings::contact_us, {.variant = TButton::Variant::outlined, .minimumWidth = 125});
    connect(contact, &TButton::clicked, this, [this] { if (m_env.contactUs) m_env.contactUs(); });
    box->addWidget(contact, 0, Qt::AlignHCenter);
    box->addStretch(1);
    column->addWidget(key);
    return;
  }
  // The spinner takes the place of the rows and the start button too. The notifier's next change
  // signal runs rebuild() again, which brings them back once the key is no longer loading.
  if (m_env.loading && m_env.loading->isLoading(kChatListLoadingKey)) {
    column->addWidget(new TLoadingIndicator(40, m_content), 1, Qt::AlignCenter);
    return;
  }
  auto* start = new TButton(TChatStrings::start_new_chat, {.variant = TButton::Variant::filled, .icon = TIcon::material(kChatListAddIcon)});
  start->setObjectName(QStringLiteral("chatStartNew"));
  connect(start, &TButton::clicked, this, [this] {
    // The pointer is copied out because the inner function runs after the page has closed, when
    // `this` may already be gone.
    ChatNotifier* chat = m_env.chat;
    leave([chat] { chat->newConversation(); });
  });
  auto* startBox = new QHBoxLayout();
  startBox->setContentsMargins(16, 16, 16, 16);
  startBox->addWidget(start, 1);
  column->addLayout(startBox);
  // A switch that is not set counts as history being on.
  const bool history = !m_env.historyEnabled || m_env.historyEnabled();
  if (!history) {
    auto* notice = new QWidget(m_content);
    notice->setObjectName(QStringLiteral("chatHistoryOffNotice"));
    auto* line = new QHBoxLayout(notice);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(0);
    line->addWidget(TIcon::material(kChatListInfoIcon).build(TWidgetTheme::scheme(this).onSurfaceVariant, 20.0, notice));
    line->addWidget(new HGap(8, notice));
    auto* text = new TText(TAiChatSettingsStrings::chat_history_disabled_notice, TText::role(&TTextTheme::bodySmall),
                           chatListSecondary(), notice);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    column->addWidget(notice);
  }
  auto* divider = new QWidget(m_content);
  divider->setFixedHeight(1);
  // A plain QWidget paints its palette's window colour only with auto fill on; without it the line
  // would be invisible.
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, TWidgetTheme::scheme(this).outlineVariant);
  divider->setPalette(palette);
  column->addWidget(divider);

  const TChatState& state = m_env.chat->state();
  // The empty view appears only with history on. With history off and no chats, the notice above
  // already explains the gap, and an empty list follows it.
  if (state.chats.isEmpty() && history) {
    auto* empty = new QWidget(m_content);
    empty->setObjectName(QStringLiteral("chatHistoryEmpty"));
    auto* box = new QVBoxLayout(empty);
    box->setContentsMargins(32, 32, 32, 32);
    box->addStretch(1);
    box->addWidget(TIcon::materialOutlined(kChatListBubbleIcon).build(TWidgetTheme::scheme(this).onSurfaceVariant, 64.0, empty), 0,
                   Qt::AlignHCenter);
    box->addSpacing(16);
    auto* text = new TText(TChatStrings::no_chats, TText::role(&TTextTheme::titleMedium), chatListSecondary(), empty);
    text->setAlignment(Qt::AlignCenter);
    box->addWidget(text);
    box->addStretch(1);
    column->addWidget(empty, 1);
    return;
  }
  auto* scroll = new QScrollArea(m_content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport, the scroll area and the list inside all have to be see-through for the page's
  // own surface to show behind the rows.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)) +
                        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget();
  list->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // With no current chat this is an empty string, which matches no chat that has an id, so no row
  // is highlighted.
  const QString currentId = state.currentChat ? state.currentChat->id : QString();
  for (const TChat& chat : state.chats) {
    const bool current = chat.id == currentId;
    ChatNotifier* notifier = m_env.chat;
    // Both callbacks hold their own copy of the chat, since the state's list may have changed by
    // the time the user taps. Whether the row is current is also fixed here, and a change of chat
    // builds the rows again.
    rows->addWidget(new TChatListItem(
        chat, current,
        [this, chat, current, notifier] {
          // Reopening the shown chat only closes the page.
          leave(current ? std::function<void()>() : std::function<void()>([notifier, chat] { notifier->loadHistory(chat); }));
        },
        [this, chat, notifier] { TDialog::show(this, [chat, notifier] { return new TDeleteConversationDialog(chat, notifier); }); }));
  }
  // Takes up the spare height, so a few rows stay at the top instead of spreading over the page.
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
}

// Closes the page and then runs `then`, if there is one. Tapping another chat closes the page and
// loads that chat; tapping the current one passes an empty function and only closes. As the page
// may be deleted in between, `then` must not touch it.
void TChatHistoryView::leave(std::function<void()> then) {
  // After the click that asked for it: closing may delete this page.
  QPointer<NavigatorNotifier> panel(navigator());
  QPointer<TChatHistoryView> self(this);
  // The chat notifier is the timer's context, not the page: with the page as context, its deletion
  // would cancel the call and `then` would be lost. If the notifier goes first, the call is
  // dropped, which suits actions that use it.
  QTimer::singleShot(0, m_env.chat, [panel, self, then = std::move(then)] {
    // The page's own back action comes first, then the panel's pop, and the page's own pop only
    // when there is no panel. Both pointers are guarded because either object may be gone when the
    // timer fires.
    if (self && self->onBackPressed()) {
      self->onBackPressed()();
    } else if (panel) {
      panel->pop();
    } else if (self) {
      self->pop();
    }
    if (then) then();
  });
}

void TChatHistoryView::deleteAll() {
  continueWhileAlive(TDialog::show(this, [] { return new TDeleteAllHoroscopeChatsDialog(); }), this, [this](const QVariant& answer) {
    // An invalid answer means the dialog gave no result; it counts as a no.
    if (!answer.isValid() || !answer.toBool()) return;
    // Deleting and reloading use the same horoscope id, so the list asked for afterwards is the
    // one this page shows.
    m_env.chat->deleteAllConversations(m_horoscopeId);
    m_env.chat->loadChatList(m_horoscopeId);
  });
}

// A shell that puts the history view on a page of its own. The view gets onBack only together with
// a navigator; otherwise it receives an empty back action.
TChatHistoryPage::TChatHistoryPage(TChatEnvironment environment, const QString& horoscopeId, NavigatorNotifier* navigator,
                                   std::function<void()> onBack, QWidget* parent)
    : TNavigatablePage(navigator, onBack, parent),
      m_view(new TChatHistoryView(std::move(environment), horoscopeId, navigator, navigator ? onBack : std::function<void()>(), this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
}
