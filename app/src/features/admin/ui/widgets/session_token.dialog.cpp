/*
 * Reads token, user id and expiry from the current session once, when the dialog is requested, and
 * shows that snapshot; a later token refresh does not reach an open dialog. The content widget is
 * given the masked text, while the dialog keeps the full token for copy(). Missing values shorten
 * the content: no token shows "No session", and an empty id or absent expiry leaves out its line.
 */
#include "features/admin/ui/widgets/session_token.dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "astro/dates/date_time.extension.h"
#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {

constexpr char32_t kSessionCopyIcon = 0xe14d;  // content_copy

// The token's box: the highest surface container, corners 8, inner spacing 12.
class TTokenBox : public QWidget {
 public:
  explicit TTokenBox(QWidget* content, QWidget* parent = nullptr) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up at paint time, so the box takes the scheme in force at its next
    // repaint.
    painter.setBrush(TWidgetTheme::scheme(this).surfaceContainerHighest);
    painter.drawRoundedRect(rect(), 8, 8);
  }
};

QWidget* sessionTokenContent(const QString& token, const QString& userId, const std::optional<QDateTime>& expiresAt) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* masked = new TText(adminText(token.isEmpty() ? QStringLiteral("No session") : TSessionTokenDialog::maskedToken(token)),
                           TText::role(&TTextTheme::bodySmall));
  masked->setObjectName(QStringLiteral("sessionTokenMasked"));
  // After the text's own style, which a switch of mode or language applies again.
  TWidgetTheme::watch(masked, [masked] {
    // Starts from the font in place and changes the family only, so size and weight of the text
    // style survive. The style hint lets Qt choose another fixed-width font where that family is
    // absent.
    QFont mono = masked->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    masked->setFont(mono);
  });
  masked->setWordWrap(true);
  column->addWidget(new TTokenBox(masked));
  if (!userId.isEmpty()) {
    auto* id = new TText(adminText(QStringLiteral("User id: ") + userId), TText::role(&TTextTheme::bodySmall));
    id->setWordWrap(true);
    column->addWidget(id);
  }
  if (expiresAt) {
    // The moment is copied into the function, which can then build the text again for another
    // locale.
    column->addWidget(new TText(localizedText([moment = *expiresAt](const QLocale& locale) {
                                  return QStringLiteral("Expires: ") + TDateTimeExtension::toLocalDateTimeString(moment, locale);
                                }),
                                TText::role(&TTextTheme::bodySmall)));
  }
  return content;
}

}  // namespace

// The base class is initialised before m_token, so the content is built from the token while it is
// still whole; moving it any earlier would show an empty one.
TSessionTokenDialog::TSessionTokenDialog(QString token, QString userId, std::optional<QDateTime> expiresAt, QWidget* parent)
    : TDialog(TDialog::titleText(adminText(QStringLiteral("Session Token"))), sessionTokenContent(token, userId, expiresAt), {},
              {}, parent),
      m_token(std::move(token)) {
  auto* cancel = new TDialogButton({.label = TTranslatable(TGeneralStrings::cancel),
                                    .onPressed = [this] { TDialog::close(this); },
                                    .outlined = true});
  auto* copyButton = new TDialogButton({.label = TTranslatable(TGeneralStrings::copy),
                                        .icon = TIcon::material(kSessionCopyIcon),
                                        .onPressed = [this] { copy(); }});
  setActions({cancel, copyButton});
}

QString TSessionTokenDialog::maskedToken(const QString& token) {
  constexpr int shown = 8;
  // Up to 32 characters become just as many dots, since showing 12 of them would give away too
  // much of a short token. One of 40 shows its first 8, an ellipsis, its last 4 and " (40
  // characters)".
  if (token.size() <= 4 * shown) return QString(token.size(), QChar(u'•'));
  return token.left(shown) + QStringLiteral("…") + token.right(shown / 2) + QStringLiteral(" (%1 characters)").arg(token.size());
}

void TSessionTokenDialog::copy() {
  QGuiApplication::clipboard()->setText(m_token);
  TDialog::close(this);
  // Nothing after the close uses the dialog's members, so the message does not depend on the
  // dialog still existing.
  msgService().sendInfo(adminText(QStringLiteral("Session Token copied to clipboard")));
}

void showSessionTokenDialog(QWidget* context) {
  QString token;
  QString userId;
  std::optional<QDateTime> expiresAt;
  // Without a session all three values stay empty and the dialog opens all the same.
  if (const auto& session = readProvider(supabaseDataSourceProvider).auth().currentSession()) {
    token = session->accessToken;
    userId = session->user.id;
    // The expiry counts seconds since 1970 in UTC: 1700000000 is 2023-11-14 22:13:20. It is turned
    // into local time only for display.
    if (session->expiresAt) expiresAt = QDateTime::fromSecsSinceEpoch(*session->expiresAt, Qt::UTC);
  }
  // Captured by value, so building the dialog does not depend on this function's locals.
  TDialog::show(context, [token, userId, expiresAt] { return new TSessionTokenDialog(token, userId, expiresAt); });
}
