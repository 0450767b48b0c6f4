/*
 * Builds the chat screen and connects it to the chat, chart and view notifiers. A typed text goes
 * from the composer through the window to the screen's send handler and on to the chat notifier.
 * Answers come back as a changed chat state, which the screen passes to the view notifier, whose
 * controller then makes the window rebuild its rows. The widgets reach account, key and settings
 * functions through one environment object; the window only points to the screen's copy, so it
 * must not outlive the screen. The page exists only while a chart is loaded.
 */
#include "features/chat/ui/chat.view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "astro/chart/chart.strings.h"
#include "core/errors/general_error.strings.h"
#include "core/loading/loading.notifier.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/timer.h"
#include "data/data_providers.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "data/security/domain/user_encryption_health.service.h"
#include "features/authentication/authentication.h"
#include "features/chart/chart.h"
#include "features/horoscopes/horoscopes.h"
#include "features/chat/domain/chat.strings.h"
#include "features/chat/ui/chat_history.view.h"
#include "features/settings/settings.h"
#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/gap.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr char32_t kChatHistoryIcon = 0xe889, kChatAddIcon = 0xe145, kChatKeyOffIcon = 0xeb84, kChatWarningIcon = 0xe002,
                   kChatBinIcon = 0xe872, kChatBoltIcon = 0xea0b, kChatPsychologyIcon = 0xea4a, kChatSendIcon = 0xe163,
                   kChatInfoIcon = 0xe88e, kChatEditIcon = 0xe3c9, kChatErrorIcon = 0xe000, kChatVisibilityIcon = 0xe8f4;

// A rounded box in a colour behind its content.
class TChatBubble : public QWidget {
 public:
  // The colour is a function asked at each paint, not a stored value, so a repaint after a theme
  // change shows the new colour without a new bubble. The layout makes the content a child of the
  // bubble, which then owns it.
  TChatBubble(QWidget* content, std::function<QColor(const QWidget*)> color, double radius, QMargins padding, QWidget* parent = nullptr)
      : QWidget(parent), m_color(std::move(color)), m_radius(radius) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_color(this));
  }

 private:
  std::function<QColor(const QWidget*)> m_color;
  double m_radius;
};


// The shown line of a system message's code.
TTranslatable chatSystemText(const QString& code) {
  if (code == QLatin1String(kChatFailureCode)) return TGeneralErrorStrings::internal;
  if (code == QLatin1String(kChartChangedCode)) return TChatStrings::horoscope_data_changed;
  if (code == QLatin1String(kChartOpenedCode)) return TChatStrings::initial_horoscope_data;
  // Tool calls end up here. A code that the lookup does not know either gives a line with an icon
  // and an empty text.
  return chatToolMessage(code);
}

TIcon chatSystemIcon(const QString& code) {
  if (code == QLatin1String(kChatFailureCode)) return TIcon::material(kChatErrorIcon);
  if (code == QLatin1String(kChartChangedCode)) return TIcon::material(kChatEditIcon);
  if (code == QLatin1String(kChartOpenedCode)) return TIcon::materialOutlined(kChatInfoIcon);
  // Every code not tested above gets this icon, tool calls included.
  return TIcon::materialOutlined(kChatVisibilityIcon);
}

}  // namespace

// Guesses from a few character patterns whether an answer is Markdown; one match anywhere is
// enough. "Sun - Moon" from the assistant counts, because it contains "- ", while "#1" does not,
// because no blank follows the sign. What the user typed is excluded first, so a question such as
// "2 * 3 * 4" appears exactly as written.
bool chatShowsMarkdown(const TChatUiMessage& message) {
  if (message.authorId == QLatin1String(kChatUserAuthor)) return false;
  const QString& t = message.text;
  return t.contains(QLatin1Char('*')) || t.contains(QLatin1String("- ")) || t.contains(QLatin1String("# ")) ||
         t.contains(QLatin1Char('`'));
}

// The notifiers are looked up once, here, and kept as plain pointers that the environment does not
// own. The conditions are functions instead, so each call sees the sign-in, key and settings state
// of that moment.
TChatEnvironment TChatEnvironment::fromGlobal() {
  TChatEnvironment env;
  env.chat = &readProvider(chatProvider);
  env.view = &readProvider(chatViewProvider);
  env.chart = &readProvider(chartProvider);
  env.navigator = &readProvider(navigatorProvider);
  env.loading = &readProvider(loadingProvider);
  env.hasAccount = [] {
    const TAuthenticationState& s = readProvider(authenticationProvider).state();
    // A guest can be authenticated too, so the status alone is not enough to count as having an
    // account.
    return s.status == TAuthenticationStatus::authenticated && !s.isGuest;
  };
  env.isDesktop = [] { return readProvider(screenProvider).state().isDesktop; };
  env.keyAvailable = [] { return readProvider(userEncryptionHealthServiceProvider).keyAvailable(); };
  env.someItemsHidden = [] { return readProvider(userEncryptionHealthServiceProvider).partial(); };
  env.historyEnabled = [] {
    // Settings not loaded yet count as switched on.
    const auto& settings = readProvider(userSettingsProvider).state().settings;
    return settings ? settings->aiChatHistoryEnabled : true;
  };
  env.fetchAndCacheKey = [] { return readProvider(userEncryptionKeyRepositoryProvider).fetchAndCacheKey(); };
  env.runSanityCheck = [] { return readProvider(userEncryptionHealthServiceProvider).runStartupSanityCheck(); };
  env.deleteInaccessibleData = [] { return readProvider(userEncryptionHealthServiceProvider).deleteInaccessibleData(); };
  env.contactUs = [] { getContactURL(TLocalization::current()).then([](const QUrl& url) { launchExternalURL(url); }); };
  env.askForAccount = [](QWidget* context) {
    TDialog::show(context, [] {
      return new TCreateAccountOrLoginDialog(TAuthenticationStrings::create_account_or_login_to_use_chat,
                                             [](QWidget* where, const QString& route) { TAuthenticationNavigation::go(where, route); });
    });
  };
  return env;
}

// ---- model sheet

TChatModelSelectBottomSheet::TChatModelSelectBottomSheet(TTranslatable title, bool useSmartModel,
                                                         std::function<void(bool)> onSelected, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  // Builds one choice and adds it to the column. The current model's button is drawn tonal and
  // carries the "selected" property. The callback may be empty, in which case a click does nothing
  // by itself and the caller can connect to the button returned by tile().
  const auto tile = [&](bool smart) {
    auto* button = new TButton(smart ? TTranslatable(TChatStrings::smart) : TTranslatable(TChatStrings::fast),
                               {.variant = (smart == useSmartModel) ? TButton::Variant::tonal : TButton::Variant::text,
                                .icon = TIcon::material(smart ? kChatPsychologyIcon : kChatBoltIcon),
                                .shape = TButtonStyle::Shape::roundedRectangle,
                                .cornerRadius = 12,
                                .padding = {16, 0, 16, 0},
                                .height = 56});
    button->setProperty("selected", smart == useSmartModel);
    connect(button, &TButton::clicked, button, [onSelected, smart] { if (onSelected) onSelected(smart); });
    column->addWidget(button);
    return button;
  };
  m_fast = tile(false);
  m_smart = tile(true);
  auto* body = new QWidget();
  body->setLayout(column);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TBottomSheet(std::move(title), body, nullptr, nullptr, this));
}

// ---- composer

TChatComposer::TChatComposer(std::function<bool(const QString&)> onSend, QWidget* parent)
    : QWidget(parent), m_onSend(std::move(onSend)), m_field(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("TChatComposer"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  m_model = new TIconButton(TIcon::material(kChatBoltIcon), TChatStrings::fast, 20, 8, this);
  m_send = new TIconButton(TIcon::material(kChatSendIcon), {}, 24, 8, this);
  m_field->setObjectName(QStringLiteral("chatInput"));
  // Tab moves on to the next control instead of putting a tab character into the question.
  m_field->setTabChangesFocus(true);
  // The filter lets the composer see Enter before the field turns it into a line break.
  m_field->installEventFilter(this);
  m_field->setFrameShape(QFrame::NoFrame);
  m_field->viewport()->setAutoFillBackground(false);
  m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(m_model, 0, Qt::AlignVCenter);
  row->addWidget(m_field, 1, Qt::AlignVCenter);
  row->addWidget(m_send, 0, Qt::AlignVCenter);
  connect(m_send, &TIconButton::clicked, this, &TChatComposer::send);
  connect(m_model, &TIconButton::clicked, this, &TChatComposer::modelButtonTapped);
  // The document of a plain text edit reports its height in lines, wrapped ones included, not in
  // pixels. Five lines are therefore clamped to 3, and with a line spacing of 20 and a document
  // margin of 4 the field becomes 3 * 20 + 2 * 4 + 16 = 84 pixels high; the field scrolls for the
  // rest.
  connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
    // One to three lines high.
    const int lines = std::clamp(int(m_field->document()->size().height()), 1, 3);
    const QFontMetrics metrics(m_field->font());
    m_field->setFixedHeight(lines * metrics.lineSpacing() + 2 * int(m_field->document()->documentMargin()) + 16);
    updateSendButton();
  });
  TWidgetTheme::watch(this, [this] {
    const TThemeData& theme = TWidgetTheme::theme(this);
    m_field->setFont(TWidgetTheme::font(theme.textTheme.bodyMedium));
    m_field->setPlaceholderText(TTranslatable(TChatStrings::ask_question).tr());
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; border-radius: 20px; "
                                          "padding: 4px 12px; }")
                               .arg(TWidgetTheme::css(theme.colorScheme.surfaceContainerHighest),
                                    TWidgetTheme::css(theme.colorScheme.onSurface)) +
                           TWidgetTheme::scrollBarStyleSheet(theme));
    // A new font changes the line spacing but not the text, so the signal is sent by hand to run
    // the height calculation again.
    emit m_field->textChanged();
  });
  updateSendButton();
}

void TChatComposer::setUseSmartModel(bool smart) {
  m_model->setIcon(TIcon::material(smart ? kChatPsychologyIcon : kChatBoltIcon));
  m_model->setTooltip(smart ? TChatStrings::smart : TChatStrings::fast);
}

// The flag governs the button and also the Enter key, because send() tests it again.
void TChatComposer::setSendingAllowed(bool allowed) {
  m_sendingAllowed = allowed;
  updateSendButton();
}

// Text made only of blanks or line breaks counts as empty and leaves the button disabled.
void TChatComposer::updateSendButton() { m_send->setEnabled(m_sendingAllowed && !m_field->toPlainText().trimmed().isEmpty()); }

void TChatComposer::send() {
  const QString text = m_field->toPlainText();
  // Enter gets here without passing the button, so the button's disabled state alone would not
  // stop a forbidden or blank message.
  if (!m_sendingAllowed || text.trimmed().isEmpty()) return;
  // A refused text (a guest asked to make an account first) stays, so nothing typed is lost.
  if (m_onSend && m_onSend(text)) m_field->clear();
}

bool TChatComposer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_field && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Both the main Enter key and the one on the number pad send. With Shift the event goes on to
    // the field, which starts a new line. Returning true consumes the key even when send() refuses
    // the text, so no stray line break is left behind.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      send();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TChatComposer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), TWidgetTheme::scheme(this).surface);
}

// ---- window

TChatWindow::TChatWindow(TChatEnvironment* environment, std::function<bool(const QString&)> onSend, QWidget* parent)
    : QWidget(parent), m_env(environment), m_scroll(new QScrollArea(this)), m_listBox(new QWidget()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // This slot stays empty until rebuildBanner() puts a banner in it, which then sits above the
  // messages and does not scroll with them.
  m_bannerLayout = new QVBoxLayout();
  m_bannerLayout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(m_bannerLayout);
  m_listBox->setObjectName(QStringLiteral("chatMessageList"));
  m_list = new QVBoxLayout(m_listBox);
  m_list->setContentsMargins(12, 12, 12, 12);
  m_list->setSpacing(8);
  m_scroll->setWidget(m_listBox);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_listBox->setAutoFillBackground(false);
  layout->addWidget(m_scroll, 1);
  m_composer = new TChatComposer(std::move(onSend), this);
  layout->addWidget(m_composer);
  connect(m_composer, &TChatComposer::modelButtonTapped, this, &TChatWindow::onModelButtonTap);
  // Connecting once is enough, because the view notifier publishes each new state with the same
  // controller.
  const auto& controller = m_env->view->state().controller;
  connect(controller.get(), &TChatUiController::messagesChanged, this, &TChatWindow::rebuildMessages);
  connect(controller.get(), &TChatUiController::focusRequested, this, [this] { m_composer->field()->setFocus(); });
  // Message labels take their font and colours when they are built, so a theme change has to
  // rebuild the rows and not just repaint them.
  TWidgetTheme::watch(this, [this] {
    m_scroll->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
    rebuildMessages();
  });
  refresh();
}

void TChatWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), TWidgetTheme::scheme(this).surface);
}

// A spontaneous show event comes from the window system, for example when a minimized window is
// restored. Focus is left where it was in that case.
void TChatWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // On a desktop screen the chat opens ready to type; a phone would raise its keyboard over the conversation.
  if (!event->spontaneous() && m_env->isDesktop && m_env->isDesktop()) m_composer->field()->setFocus(Qt::OtherFocusReason);
}

// Brings the composer and the banner in line with the current state but leaves the messages alone;
// those follow the controller's own signal.
void TChatWindow::refresh() {
  m_composer->setUseSmartModel(m_env->view->state().useSmartModel);
  // A guest may press send and is then asked to make an account; a user without a key may not send.
  m_composer->setSendingAllowed(!m_env->keyMissing());
  rebuildBanner();
}

// Throws away all rows and builds them again from the controller's list. Scrolling to the end
// waits for the next turn of the event loop, since the scroll range does not yet include the new
// rows while they are being added.
void TChatWindow::rebuildMessages() {
  // Taking an item out of a layout leaves its widget alive, so both are deleted here. A stretch
  // has no widget, and deleting the null pointer does nothing.
  while (QLayoutItem* item = m_list->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<TChatUiMessage>& messages = m_env->view->state().controller->messages();
  if (messages.isEmpty()) {
    auto* empty = new TText(TChatStrings::no_messages, TText::role(&TTextTheme::bodyMedium),
                            [](const TThemeData& t) { return t.colorScheme.onSurfaceVariant; });
    empty->setAlignment(Qt::AlignCenter);
    empty->setObjectName(QStringLiteral("chatEmpty"));
    // Equal stretches above and below keep the notice in the middle of the free height.
    m_list->addStretch(1);
    m_list->addWidget(empty);
    m_list->addStretch(1);
    return;
  }
  // The stretch above the rows pushes a short conversation down to the composer.
  m_list->addStretch(1);
  for (const TChatUiMessage& message : messages) {
    m_list->addWidget(message.kind == TChatUiMessage::Kind::text ? buildTextMessage(message) : buildSystemLine(message));
  }
  // The newest message in view.
  TTimer::singleShot(0, this, [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });
}

// Builds a row with one bubble, on the right for the user's own messages and on the left for all
// others. Answers that look like Markdown are rendered as such with their own font family;
// everything else is shown as plain text, so markup characters stay visible.
QWidget* TChatWindow::buildTextMessage(const TChatUiMessage& message) {
  const TThemeData& theme = TWidgetTheme::theme(this);
  const bool mine = message.authorId == QLatin1String(kChatUserAuthor);
  auto* label = new QLabel();
  label->setObjectName(QStringLiteral("TChatWindow"));  // crash-report recordings mask the chat's texts by it
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  label->setOpenExternalLinks(true);
  const bool markdown = chatShowsMarkdown(message);
  label->setTextFormat(markdown ? Qt::MarkdownText : Qt::PlainText);
  // The property repeats the decision on the widget, where it can be read without parsing the text
  // again.
  label->setProperty("markdown", markdown);
  label->setLayoutDirection(Qt::LeftToRight);
  TTextStyle style = theme.textTheme.bodyMedium;
  if (markdown) style.fontFamily = QStringLiteral("Montserrat");
  label->setFont(TWidgetTheme::font(style));
  // Formulas stay as their source text.
  label->setText(message.text);
  // These colours are fixed in the label's palette, unlike the bubble's background, which is
  // looked up at each paint.
  QColor text = TWidgetTheme::textColor(theme.textTheme.bodyMedium, theme.colorScheme.onSurface);
  if (mine) text = theme.isDark() ? theme.colorScheme.onPrimary : QColor(Qt::white);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  label->setPalette(palette);
  auto* bubble = new TChatBubble(
      label,
      [mine](const QWidget* w) {
        const TColorScheme& s = TWidgetTheme::scheme(w);
        // A colour scheme may leave surfaceContainer unset; the plain surface colour then stands
        // in for it.
        return mine ? s.primary : (s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface);
      },
      12, QMargins(16, 12, 16, 12));
  bubble->setProperty("author", message.authorId);
  // A bubble takes at most 85 percent of the visible width but may always grow to 240 pixels. A
  // viewport of 400 gives 340, while one of 200 would give 170 and gets 240 instead.
  bubble->setMaximumWidth(std::max(240, int(m_scroll->viewport()->width() * 0.85)));
  auto* row = new QWidget();
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  // A stretch before the bubble moves it to the right edge, one after it keeps it at the left.
  if (mine) line->addStretch(1);
  line->addWidget(bubble);
  if (!mine) line->addStretch(1);
  return row;
}

// For system messages the text field holds a code, which selects both the icon and the translated
// line. The code is also kept as a property, so the row can be identified whatever language is
// shown.
QWidget* TChatWindow::buildSystemLine(const TChatUiMessage& message) {
  auto* row = new QWidget();
  row->setObjectName(QStringLiteral("chatSystemLine"));
  row->setProperty("code", message.text);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 4, 12, 12);
  line->setSpacing(0);
  const QColor disabled = TWidgetTheme::disabledColor(this);
  line->addWidget(chatSystemIcon(message.text).build(disabled, 16.0, row));
  line->addWidget(new HGap(8, row));
  line->addWidget(new TText(chatSystemText(message.text), TText::role(&TTextTheme::bodySmall),
                            [this](const TThemeData&) { return TWidgetTheme::disabledColor(this); }, row),
                  1);
  return row;
}

void TChatWindow::rebuildBanner() {
  // Its own Retry may have asked for this: the old banner goes once its click is over.
  if (m_banner) chatDiscardLater(m_banner);
  // The pointer is cleared at once, because the branches below may build no new banner, and the
  // check at the end adds one only if it is set.
  m_banner = nullptr;
  // Without an account neither banner is shown, even if the key is missing.
  if (!m_env->hasAccount || !m_env->hasAccount()) return;
  // The missing key comes first: while it lasts, the notice about hidden items is not shown, so
  // there is at most one banner.
  if (m_env->keyMissing()) {
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("chatKeyBanner"));
    auto* column = new QVBoxLayout(m_banner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* line = new QHBoxLayout();
    line->setSpacing(0);
    line->addWidget(TIcon::material(kChatKeyOffIcon).build(std::nullopt, std::nullopt, m_banner));
    line->addWidget(new HGap(12, m_banner));
    auto* text = new TText(TChatStrings::encryption_key_unavailable_description, TText::role(&TTextTheme::bodySmall), {}, m_banner);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    column->addLayout(line);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(new TDialogButton({.label = TGeneralStrings::retry, .onPressed = [this] { onRetryFetchKey(); }}, m_banner));
    buttons->addWidget(new TDialogButton({.label = THelpSettingsStrings::help,
                                          .onPressed = [this] { if (m_env->contactUs) m_env->contactUs(); },
                                          .outlined = true},
                                         m_banner));
    buttons->addStretch(1);
    column->addLayout(buttons);
  } else if (m_env->someItemsHidden && m_env->someItemsHidden()) {
    // The content starts without a parent; the bubble created at the end of this branch takes it
    // over.
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* line = new QHBoxLayout();
    line->addStretch(1);
    line->addWidget(TIcon::material(kChatWarningIcon).build(std::nullopt, std::nullopt, content));
    line->addWidget(new HGap(8, content));
    auto* text = new TText(TChatStrings::database_some_items_hidden, TText::role(&TTextTheme::bodySmall), {}, content);
    text->setWordWrap(true);
    line->addWidget(text);
    line->addStretch(1);
    column->addLayout(line);
    column->addSpacing(16);
    auto* remove = new TButton(TChatStrings::delete_inaccessible_data,
                               {.variant = TButton::Variant::filled, .destructive = true, .icon = TIcon::materialOutlined(kChatBinIcon)});
    connect(remove, &TButton::clicked, this, [this] {
      // Only a valid answer that is true starts the deletion; an invalid or false one changes
      // nothing. The continuation is tied to this window, since the dialog's answer arrives later
      // and the window may be gone by then.
      continueWhileAlive(TDialog::show(this, [] { return new TDeleteInaccessibleDataDialog(); }), this, [this](const QVariant& answer) {
        if (answer.isValid() && answer.toBool() && m_env->deleteInaccessibleData) m_env->deleteInaccessibleData();
      });
    });
    column->addWidget(remove, 0, Qt::AlignHCenter);
    m_banner = new TChatBubble(content, [](const QWidget* w) { return TWidgetTheme::scheme(w).surfaceContainer; }, 0,
                               QMargins(12, 12, 12, 12), this);
    m_banner->setObjectName(QStringLiteral("chatHiddenItemsBanner"));
  }
  if (m_banner) m_bannerLayout->addWidget(m_banner);
}

// Opens the sheet with the model that is current at the time of the tap marked as selected.
void TChatWindow::onModelButtonTap() {
  ChatViewNotifier* view = m_env->view;
  const bool smart = view->state().useSmartModel;
  TBottomSheet::show(
      this,
      [view, smart] {
        // The sheet gets an empty callback because the connections below handle the choice; they
        // need the finished sheet in order to close it.
        auto* sheet = new TChatModelSelectBottomSheet(TChatStrings::select_model, smart, {});
        // Storing the choice publishes a new state before the sheet is closed, so the sheet is
        // watched and closed only if it still exists.
        QPointer<QWidget> guard(sheet);
        // The choice is stored and the sheet closes.
        for (bool choice : {false, true}) {
          connect(static_cast<TButton*>(sheet->tile(choice)), &TButton::clicked, sheet, [view, choice, guard] {
            view->setUseSmartModel(choice);
            if (guard) TBottomSheet::close(guard);
          });
        }
        return sheet;
      },
      false);
}

// Runs three steps in order: fetch the key, run the sanity check, then show the conversation again
// and refresh the banner and composer. A step whose function is not set counts as done.
void TChatWindow::onRetryFetchKey() {
  QFuture<void> fetched = m_env->fetchAndCacheKey ? guarded<void>([this] { return m_env->fetchAndCacheKey(); }) : readyFuture();
  // A failed fetch is only logged, and the check runs regardless. The step returns a future of its
  // own, so the result is a future within a future; unwrap() makes the last step wait for the
  // check itself and not just for its start.
  auto checked = continueWhileAlive(fetched, this, [this](QFuture<void> done) -> QFuture<void> {
                   if (const std::exception_ptr error = errorOf(done)) logger().ui().d(QStringLiteral("Retry fetchAndCacheKey failed: ") + errorText(error));
                   return m_env->runSanityCheck ? m_env->runSanityCheck() : readyFuture();
                 }).unwrap();
  // The step takes the future and not its result, and it does not look at the outcome: the banner
  // is worked out anew from the current state.
  continueWhileAlive(checked, this, [this](QFuture<void>) {
    m_env->view->initializeChatView(m_env->chat->state());
    refresh();
  });
}

// ---- screen

TChatView::TChatView(TChatEnvironment environment, QWidget* parent) : QWidget(parent), m_env(std::move(environment)) {
  setObjectName(QStringLiteral("TChatView"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  // The chart decides whether there is a page at all, the chat which messages it shows, and the
  // view notifier which model is marked.
  connect(m_env.chart, &TNotifierBase::changed, this, &TChatView::rebuild);
  connect(m_env.chat, &TNotifierBase::changed, this, &TChatView::onChatChanged);
  connect(m_env.view, &TNotifierBase::changed, this, &TChatView::refresh);
  // The starting state is remembered so that the first change has something to be compared with.
  m_previous = m_env.chat->state();
  rebuild();
}

QString TChatView::titleText() const { return m_title ? m_title->text() : QString(); }

void TChatView::rebuild() {
  const bool shown = loadedChart(m_env.chart->state()) != nullptr;
  // The page has to exist exactly while a chart is loaded. If that already holds, for instance
  // when one chart replaces another, the page stays and is only brought up to date.
  if (shown == (m_content != nullptr)) return refresh();
  delete m_content;
  m_content = nullptr;
  m_window = nullptr;
  m_history = m_newChat = nullptr;
  m_thinking = nullptr;
  if (!shown) return;

  m_history = new TIconButton(TIcon::material(kChatHistoryIcon), TChatStrings::history);
  m_history->setObjectName(QStringLiteral("chatHistoryButton"));
  connect(m_history, &TIconButton::clicked, this, &TChatView::openHistory);
  m_newChat = new TIconButton(TIcon::material(kChatAddIcon), TChatStrings::start_new_chat);
  m_newChat->setObjectName(QStringLiteral("chatNewButton"));
  connect(m_newChat, &TIconButton::clicked, this, [this] { m_env.chat->newConversation(); });

  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The handler's result goes back to the composer: true empties the field, false keeps what was
  // typed.
  m_window = new TChatWindow(&m_env, [this](const QString& text) { return handleSend(text); }, body);
  column->addWidget(m_window, 1);
  m_thinking = new QWidget(body);
  m_thinking->setObjectName(QStringLiteral("chatThinking"));
  auto* thinking = new QHBoxLayout(m_thinking);
  thinking->setContentsMargins(12, 12, 12, 12);
  thinking->setSpacing(0);
  thinking->addWidget(new TLoadingIndicator(16, m_thinking));
  thinking->addWidget(new HGap(12, m_thinking));
  thinking->addWidget(new TText(TChatStrings::is_thinking, TText::role(&TTextTheme::bodySmall),
                                [](const TThemeData& t) { return t.colorScheme.onSurfaceVariant; }, m_thinking),
                      1);
  column->addWidget(m_thinking);
  auto* card = new TPageCard({.content = body, .padding = QMargins(0, 0, 0, 16)});
  auto* cards = new TPageCardColumn({card});
  auto* page = new TPageLayout({.title = TTranslatable(TChartStrings::new_chat),
                                .scrollable = false,
                                .actions = {m_history, m_newChat},
                                .column = cards});
  // The title is found by its place in the page: it is the text with the same parent widget as the
  // card column. Texts deeper inside, such as the thinking line, have other parents and are passed
  // over. A change to the page layout's nesting would break this match.
  for (TText* text : page->findChildren<TText*>()) {
    if (text->parentWidget() == cards->parentWidget()) m_title = text;
  }
  m_content = page;
  m_layout->addWidget(page);
  refresh();
}

void TChatView::refresh() {
  if (!m_content) return;
  const TChatState& chat = m_env.chat->state();
  QString title;
  // The title is taken from the chat list and not from the current chat's own copy, so a title
  // that reaches the list later appears here. A chat that is not in the list leaves the title
  // empty.
  if (chat.currentChat) {
    for (const TChat& c : chat.chats) {
      if (c.id == chat.currentChat->id) title = c.title;
    }
  }
  // An empty title, whether for a new conversation or for a chat without one, falls back to the
  // "new chat" text.
  if (m_title) m_title->setTranslatable(title.isEmpty() ? TTranslatable(TChartStrings::new_chat) : asTranslatable(title));
  // These two buttons need a real account and a key. The composer is more lenient: it stays usable
  // for a guest, whom handleSend() then asks to make an account.
  const bool allowed = m_env.hasAccount && m_env.hasAccount() && !m_env.keyMissing();
  m_history->setEnabled(allowed);
  m_newChat->setEnabled(allowed);
  m_thinking->setVisible(chat.status == TChatStatus::sending);
  m_window->refresh();
}

void TChatView::onChatChanged() {
  const TChatState& next = m_env.chat->state();
  if (m_previous) {
    const TChatState& before = *m_previous;
    const auto idOf = [](const TChatState& s) { return s.currentChat ? s.currentChat->id : QString(); };
    // The list is filled again only when the number of messages or the shown chat changes. Going
    // from 4 to 5 messages does it; a change of status to sending only reaches refresh() below and
    // shows the thinking line.
    if (before.messages.size() != next.messages.size() || idOf(before) != idOf(next) || (before.currentChat && !next.currentChat)) {
      logger().ui().d(QStringLiteral("Chat view listener triggered - Chat: %1, Messages: %2").arg(idOf(next)).arg(next.messages.size()));
      // An empty, unstarted conversation clears the list and publishes a new view state; in every
      // other case only the controller's messages are replaced.
      if (!next.currentChat && next.messages.isEmpty())
        m_env.view->resetChatView(next);
      else
        m_env.view->updateMessagesFromChatState(next);
    }
  }
  // This must come after the comparison, which still reads the old state through a reference.
  m_previous = next;
  refresh();
}

void TChatView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first show sets up the list and the model; when the screen is hidden and shown again, both
  // stay as they are.
  if (m_initialized) return;
  m_initialized = true;
  // After the first frame: the list shows the current conversation and the stored model choice.
  TTimer::singleShot(0, this, [this] {
    const TChatState& chat = m_env.chat->state();
    logger().ui().d(QStringLiteral("Force initializing chat view - Chat: %1, Messages: %2")
                        .arg(chat.currentChat ? chat.currentChat->id : QString())
                        .arg(chat.messages.size()));
    // The reset publishes the model choice held so far, and the call after it replaces that with
    // the stored one.
    m_env.view->resetChatView(chat);
    m_env.view->initializeModelChoiceFromSettings();
  });
}

// Returns true only if the text was handed to the chat notifier. A missing account, a blank text
// or a chart that is no longer loaded gives false, and the composer then keeps the text.
bool TChatView::handleSend(const QString& text) {
  if (!m_env.hasAccount || !m_env.hasAccount()) {
    if (m_env.askForAccount) m_env.askForAccount(this);
    return false;
  }
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  const TChartLoadedState* chart = loadedChart(m_env.chart->state());
  if (!chart) return false;
  // The returned future is not waited for: the question, the answer and a failure line all arrive
  // as changes of the chat state. The chart is passed as it is at this moment.
  m_env.chat->sendMessage(trimmed, m_env.view->model(), TChatChart::fromChart(*chart));
  m_env.view->requestTextInputFocus();
  return true;
}

void TChatView::openHistory() {
  const TChartLoadedState* chart = loadedChart(m_env.chart->state());
  if (!chart || !m_env.navigator) return;
  // The id is copied because the page is built later, when the chart state this pointer leads into
  // may have changed.
  const QString horoscopeId = chart->horoscope.id();
  QPointer<NavigatorNotifier> navigator(m_env.navigator);
  const auto page = std::make_shared<const TNavigatorPage>(
      [env = m_env, horoscopeId, navigator](QWidget* context) -> QWidget* {
        return new TChatHistoryPage(env, horoscopeId, navigator, chatPopLater(navigator), context);
      },
      QStringLiteral("chat_history"));
  // The panel replaces this screen: not inside its own button's click.
  QTimer::singleShot(0, navigator, [navigator, page] { if (navigator) navigator->push(page); });
}

// Unparenting takes the widget out of its layout at once, while deleteLater() keeps the object
// alive until control is back in the event loop. A click handler of one of its own buttons can
// therefore finish. The widget must not be null.
void chatDiscardLater(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// Returns a function that goes back one page, but only after the current event has been handled,
// so the page is not removed during a click inside it. The navigator is checked when the function
// is called and again when the timer fires, since it may disappear in between.
std::function<void()> chatPopLater(QPointer<NavigatorNotifier> navigator) {
  return [navigator] {
    if (navigator) QTimer::singleShot(0, navigator, [navigator] { if (navigator) navigator->pop(); });
  };
}

// After this call the name "chat" leads to this screen. Each opening creates a new view with a
// freshly gathered environment.
void registerChatScreens() {
  TNavigatorPage::registerScreen(QStringLiteral("chat"), [](QWidget* context) -> QWidget* { return new TChatView(TChatEnvironment::fromGlobal(), context); });
}
