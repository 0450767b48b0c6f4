/*
 * Builds the two parts of the announcement preview, the content and the target users, each in a
 * holder widget of its own. showContent and showTargetUsers empty their holder and build it anew
 * from the arguments, so the widget keeps no form or user data between calls and the two can be
 * called in any order. contentTexts and targetUserTexts read the texts back from the widgets that
 * are in the holders at that moment.
 */
#include "features/admin/ui/pages/remote_messages/remote_message_preview.widget.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/announcement.dialog.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/text.widget.h"

namespace {

constexpr int kPreviewUserListHeight = 200;

// A plain line is painted in the foreground colour, which is why the style sets color and not a
// background.
QFrame* previewDivider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.35);"));
  return line;
}

TText* previewText(const QString& text, TText::StyleOf style, TText::ColorOf color = TText::onSurface()) {
  auto* label = new TText(adminText(text), std::move(style), std::move(color));
  label->setWordWrap(true);
  return label;
}

TText* smallGrey(const QString& text) { return previewText(text, TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant()); }

// Replaces the holder's children with a fresh column.
QVBoxLayout* freshColumn(QWidget* holder) {
  // Deleted at once, not later: texts waiting for deletion would still be children and would turn
  // up in shownTexts.
  qDeleteAll(holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // A widget takes only one layout, so the old one has to go before the new column is set. On the
  // first call there is none, and deleting null does nothing.
  delete holder->layout();
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  return column;
}

// The search goes through all levels, since the user entries sit inside a scroll area. Markdown is
// returned as its rendered plain text, without the markup characters.
QStringList shownTexts(const QWidget* holder) {
  QStringList texts;
  for (const QObject* child : holder->findChildren<QObject*>()) {
    if (const auto* text = qobject_cast<const TText*>(child)) texts << text->text();
    if (const auto* markdown = qobject_cast<const TMarkdownView*>(child)) texts << markdown->toPlainText().trimmed();
  }
  return texts;
}

}  // namespace

TRemoteMessagePreview::TRemoteMessagePreview(QWidget* parent) : QWidget(parent) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  m_column->addWidget(previewDivider());
  m_content = new QWidget;
  m_users = new QWidget;
  m_column->addWidget(m_content);
  m_column->addWidget(m_users);
  // Both holders must exist by now, as these calls fill them; the users start in the loading
  // state.
  showContent(TAnnouncementForm{});
  showTargetUsers(true, {});
}

// Because of the trimming, a field with only spaces counts as empty. The hint appears when all
// four texts are empty.
void TRemoteMessagePreview::showContent(const TAnnouncementForm& form) {
  QVBoxLayout* column = freshColumn(m_content);
  const QString enTitle = form.enTitle.trimmed(), enBody = form.enBody.trimmed();
  const QString deTitle = form.deTitle.trimmed(), deBody = form.deBody.trimmed();
  if (enTitle.isEmpty() && enBody.isEmpty() && deTitle.isEmpty() && deBody.isEmpty()) {
    column->addWidget(previewText(QStringLiteral("Preview - Add content above to see preview"), TText::role(&TTextTheme::bodyMedium),
                                  TText::onSurfaceVariant()));
    return;
  }
  // The divider goes between two languages only: with German alone filled in, no line stands above
  // it.
  bool shown = false;
  for (const auto& [heading, title, body] : {std::tuple{QStringLiteral("🇺🇸 Preview (English)"), enTitle, enBody},
                                             std::tuple{QStringLiteral("🇩🇪 Preview (German)"), deTitle, deBody}}) {
    if (title.isEmpty() && body.isEmpty()) continue;
    if (shown) column->addWidget(previewDivider());
    shown = true;
    column->addWidget(previewText(heading, TText::role(&TTextTheme::titleSmall)));
    if (!title.isEmpty()) column->addWidget(previewText(title, TText::role(&TTextTheme::titleMedium)));
    if (!body.isEmpty()) {
      auto* markdown = new TMarkdownView(body);
      // English and German run left to right even when the app's own layout is mirrored.
      markdown->setLayoutDirection(Qt::LeftToRight);
      column->addWidget(markdown);
    }
  }
}

// While loading, the heading counts the users passed in. The form page passes its last answer, so
// a reload after 12 users shows "(12)" above the indicator.
void TRemoteMessagePreview::showTargetUsers(bool loading, const QList<TTargetUser>& users) {
  QVBoxLayout* column = freshColumn(m_users);
  column->addWidget(previewText(QStringLiteral("👥 Target Users (%1)").arg(users.size()), TText::role(&TTextTheme::titleSmall)));
  if (loading) {
    column->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  } else if (users.isEmpty()) {
    column->addWidget(previewText(QStringLiteral("No users match the current audience settings."), TText::role(&TTextTheme::bodyMedium)));
    column->addWidget(smallGrey(QStringLiteral("Note: If no include conditions are set, all users are targeted.")));
  } else {
    auto* entries = new QWidget;
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(12, 8, 12, 8);
    list->setSpacing(6);
    for (qsizetype i = 0; i < users.size(); ++i) {
      const TTargetUser& user = users.at(i);
      if (i > 0) list->addWidget(previewDivider());
      // Only an absent email or role gets the replacement text, whereas the id is tested for being
      // empty.
      list->addWidget(previewText(user.email.value_or(QStringLiteral("No email")), TText::role(&TTextTheme::titleSmall)));
      list->addWidget(smallGrey(QStringLiteral("ID: ") + (user.id.isEmpty() ? QStringLiteral("Unknown") : user.id) + QStringLiteral(" • Role: ") +
                                user.roles.value_or(QStringLiteral("No role"))));
    }
    // Keeps a short list at the top of its frame.
    list->addStretch();
    QScrollArea* scroll = adminScrollArea(entries, QStringLiteral("QScrollArea { border: 1px solid rgba(128, 128, 128, 0.5); border-radius: 8px; }"));
    scroll->setObjectName(QStringLiteral("targetUserList"));
    // A maximum, not a fixed height: longer lists scroll inside the frame and do not push the note
    // below out of reach.
    scroll->setMaximumHeight(kPreviewUserListHeight);
    column->addWidget(scroll);
  }
  column->addWidget(smallGrey(QStringLiteral("Note: Limited to 100 users for preview. Actual send may include more.")));
}

QStringList TRemoteMessagePreview::contentTexts() const { return shownTexts(m_content); }

QStringList TRemoteMessagePreview::targetUserTexts() const { return shownTexts(m_users); }
