/*
 * Shows the stored announcements and starts creating, editing and deleting them. refresh() puts a
 * loading indicator into the body, asks the repository for the rows and replaces the indicator
 * with the list, a message for no rows, or the error. Opening the form and confirming a delete
 * both lead back to refresh(), so the list is always rebuilt from stored rows and never patched in
 * place. A counter shared by all loads decides which answer may still reach the body.
 */
#include "features/admin/ui/pages/remote_messages/remote_messages_list.page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/supabase/supabase.data_source.h"
#include "features/admin/data/remote_messages/remote_messages_admin.repository.h"
#include "features/admin/ui/pages/remote_messages/remote_messages_upsert.page.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/refresh_indicator.widget.h"

namespace {

constexpr char32_t kAnnouncementAddIcon = 0xe145;     // add
constexpr char32_t kAnnouncementEditIcon = 0xe3c9;    // edit
constexpr char32_t kAnnouncementDeleteIcon = 0xe92b;  // delete_outline

// Gives the replacement for an absent key as well as for a stored null; an empty stored text is
// returned as it is.
QString rowText(const QVariantMap& row, const char* key, const QString& missing) {
  const QVariant value = row.value(QLatin1String(key));
  return !value.isValid() || value.isNull() ? missing : value.toString();
}

QWidget* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  return line;
}

}  // namespace

// The replacements stand in for absent columns: a row with none of the three reads "info •
// snackbar • prio 0".
QString TAdminRemoteMessagesListPage::rowTitle(const QVariantMap& row) {
  return rowText(row, "level", QStringLiteral("info")) + QStringLiteral(" • ") + rowText(row, "presentation", QStringLiteral("snackbar")) +
         QStringLiteral(" • prio ") + rowText(row, "priority", QStringLiteral("0"));
}

// Start and end are left out when absent, while the active state and the id are always listed. A
// row with only the id 7 gives "active: true  ·  id: 7".
QString TAdminRemoteMessagesListPage::rowSubtitle(const QVariantMap& row) {
  QStringList parts;
  if (const QString start = rowText(row, "start_at", {}); !start.isEmpty()) parts << QStringLiteral("start: ") + start;
  if (const QString end = rowText(row, "end_at", {}); !end.isEmpty()) parts << QStringLiteral("end: ") + end;
  const QVariant active = row.value(QStringLiteral("is_active"));
  // Only a real boolean false makes a row inactive; an absent value, null or a value of another
  // type counts as active.
  const bool inactive = active.typeId() == QMetaType::Bool && !active.toBool();
  parts << QStringLiteral("active: ") + (inactive ? QStringLiteral("false") : QStringLiteral("true"));
  parts << QStringLiteral("id: ") + rowText(row, "id", {});
  return parts.join(QStringLiteral("  ·  "));
}

TAdminRemoteMessagesListPage::TAdminRemoteMessagesListPage(std::shared_ptr<TRemoteMessagesAdminRepository> repository, QWidget* parent)
    : QWidget(parent),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TRemoteMessagesAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))) {
  auto* add = new TIconButton(TIcon::material(kAnnouncementAddIcon), adminText(QStringLiteral("Create Announcement")));
  add->setObjectName(QStringLiteral("add"));
  connect(add, &QAbstractButton::clicked, this, [this] { openForm(std::nullopt); });
  // The body outlives the loads: showBody exchanges what is inside it, while the refresh indicator
  // stays attached to it.
  m_body = new QWidget;
  (new QVBoxLayout(m_body))->setContentsMargins(0, 0, 0, 0);
  // Pulled past its top (or F5), the list loads again; the indication lasts until it has arrived.
  new TRefreshIndicator(m_body, [this] { return refresh(); });
  auto* scaffold = new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("Announcements")), .actions = {add}, .body = m_body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  // The first load needs m_body, so it comes after the body has been built.
  refresh();
}

QFuture<void> TAdminRemoteMessagesListPage::refresh() {
  auto* loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  showBody(loading);
  // Numbers this load. If load 1 is still running when load 2 starts, the counter is 2 and the
  // answer of load 1 is dropped, even if it arrives last.
  const quint64 generation = ++m_generation;
  auto rows = guarded<QList<QVariantMap>>([this] { return m_repository->listAll(); });
  // The continuation takes the future itself and not its value, so that a failure can be looked at
  // before result() is called, which would throw it again.
  return continueWhileAlive(rows, this, [this, generation](QFuture<QList<QVariantMap>> done) {
    // Only the most recently started load is shown.
    if (generation != m_generation) return;
    if (auto error = errorOf(done)) {
      showBody(adminCenteredMessage(QStringLiteral("Error: ") + formatUserFacingError(error)));
      return;
    }
    const QList<QVariantMap> rows = done.result();
    showBody(rows.isEmpty() ? adminCenteredMessage(QStringLiteral("No announcements")) : rowsList(rows));
  });
}

QWidget* TAdminRemoteMessagesListPage::rowsList(const QList<QVariantMap>& rows) {
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const QVariantMap& row : rows) {
    // The count is zero only before the first entry, so lines stand between entries and not above
    // the list.
    if (column->count() > 0) column->addWidget(divider());
    const QString id = row.value(QStringLiteral("id")).toString();
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("announcement"));
    auto* line = new QHBoxLayout(entry);
    line->setContentsMargins(16, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TText(adminText(rowTitle(row)), TText::role(&TTextTheme::bodyLarge)));
    auto* subtitle = new TText(adminText(rowSubtitle(row)), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant());
    // The subtitle ends in the id, which may be one long word; breaking it anywhere lets the entry
    // shrink to a narrow window.
    subtitle->setWrapAnywhere(true);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto* edit = new TIconButton(TIcon::material(kAnnouncementEditIcon), adminText(QStringLiteral("Edit Announcement")));
    edit->setObjectName(QStringLiteral("edit"));
    // The id is copied into both handlers, since the row belongs to the list passed in and may be
    // gone by the time of a click.
    connect(edit, &QAbstractButton::clicked, this, [this, id] { openForm(id); });
    auto* remove = new TIconButton(TIcon::material(kAnnouncementDeleteIcon), adminText(QStringLiteral("Delete")));
    remove->setObjectName(QStringLiteral("delete"));
    // Without an id there is no row the delete could name.
    remove->setEnabled(!id.isEmpty());
    connect(remove, &QAbstractButton::clicked, this, [this, id] { confirmDelete(id); });
    line->addWidget(edit);
    line->addWidget(remove);
    column->addWidget(entry);
  }
  // Takes the spare height, so that a few entries stay at the top instead of spreading out.
  column->addStretch();
  return adminScrollArea(list);
}

// No id opens the form for a new announcement, an id opens that row for editing.
void TAdminRemoteMessagesListPage::openForm(std::optional<QString> id) {
  // However the form closes, the list loads again.
  continueWhileAlive(showRemoteMessageForm(this, std::move(id)), this, [this](const QVariant&) { refresh(); });
}

void TAdminRemoteMessagesListPage::confirmDelete(const QString& id) {
  // The dialog's callbacks run later, when the page may already have been destroyed; the guarded
  // pointer turns null then.
  QPointer<TAdminRemoteMessagesListPage> page(this);
  TDialog::show(this, [id, page] {
    return new TOkCancelDialog(TDialog::titleText(adminText(QStringLiteral("Delete Announcement"))),
                               TDialog::bodyText(adminText(QStringLiteral("Delete this announcement? Users will no longer see it."))),
                               adminText(QStringLiteral("Delete")), TTranslatable(TGeneralStrings::cancel),
                               [id, page](TDialog* dialog) {
                                 // Closed before the delete starts, so the dialog does not wait
                                 // for the answer and cannot confirm a second time.
                                 TDialog::close(dialog);
                                 if (!page) return;
                                 // The repository and the id are copied into the call, which
                                 // therefore does not touch the page while it runs.
                                 auto done = msgService().tryCallAsync([repository = page->m_repository, id] { return repository->remove(id); },
                                                                       {.reportToSentry = true});
                                 continueWhileAlive(done, page.data(), [page](bool removed) {
                                   // The row leaves the screen only through a new load after a
                                   // delete that succeeded; otherwise the entries stay as they
                                   // are.
                                   if (removed) page->refresh();
                                 });
                               },
                               {}, true);
  });
}

// The one way into the body, used for the indicator, the messages and the list, so that each
// replaces the one before.
void TAdminRemoteMessagesListPage::showBody(QWidget* body) { adminReplaceContent(m_body, body, QStringLiteral("announcementsBody")); }
