/*
 * Shows the stored app versions as a list and opens the form dialog to create or edit one. The
 * rows view calls the repository's listAll for its data and hands the rows back to entry(), which
 * builds the visible lines. The add button and the edit buttons all end in openForm; when the
 * dialog reports a write, refresh() makes the rows view load again.
 */
#include "features/admin/ui/pages/app_versions/app_versions_list.page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/utils/async.h"
#include "data/data_providers.h"
#include "features/admin/data/app_versions.repository.h"
#include "features/admin/ui/pages/app_versions/app_versions_form.dialog.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_rows.widget.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/icon_button.widget.h"

namespace {

constexpr char32_t kAppVersionAddIcon = 0xe145;   // add
constexpr char32_t kAppVersionEditIcon = 0xe3c9;  // edit

// A missing key and a stored null both become an empty text, so a title or subtitle with a gap
// still keeps its separators.
QString appVersionValue(const QVariantMap& row, const char* key) {
  const QVariant value = row.value(QLatin1String(key));
  return value.isNull() ? QString() : value.toString();
}

}  // namespace

// Platform "ios", version "2.1.0" and build_number 57 give "ios • 2.1.0+57".
QString TAdminAppVersionsListPage::rowTitle(const QVariantMap& row) {
  return appVersionValue(row, "platform") + QStringLiteral(" • ") + appVersionValue(row, "version") + QLatin1Char('+') +
         appVersionValue(row, "build_number");
}

QString TAdminAppVersionsListPage::rowSubtitle(const QVariantMap& row) {
  return QStringLiteral("released: ") + appVersionValue(row, "released_at");
}

// Without a repository the page builds its own from the global container, which must be set up by
// then; a caller that passes one does not need the container here.
TAdminAppVersionsListPage::TAdminAppVersionsListPage(std::shared_ptr<TAppVersionsAdminRepository> repository, QWidget* parent)
    : QWidget(parent),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TAppVersionsAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))) {
  auto* add = new TIconButton(TIcon::material(kAppVersionAddIcon), adminText(QStringLiteral("Create")));
  add->setObjectName(QStringLiteral("add"));
  connect(add, &QAbstractButton::clicked, this, [this] { openForm(std::nullopt); });
  // The load callback holds its own shared pointer to the repository and does not go through the
  // page; the entry callback does use the page.
  m_rows = new TAdminRowsView({.load = [repository = m_repository] { return repository->listAll(); },
                               .entry = [this](const QVariantMap& row) { return entry(row); },
                               .entryName = QStringLiteral("appVersion")});
  auto* body = new QWidget;
  auto* inset = new QVBoxLayout(body);
  inset->setContentsMargins(16, 16, 16, 16);
  inset->addWidget(m_rows);
  auto* scaffold = new TAppScaffold({.primary = false, .title = adminText(QStringLiteral("App Versions")), .actions = {add}, .body = body});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

void TAdminAppVersionsListPage::refresh() { m_rows->refresh(); }

QWidget* TAdminAppVersionsListPage::entry(const QVariantMap& row) {
  auto* entry = new QWidget;
  auto* line = new QHBoxLayout(entry);
  line->setContentsMargins(16, 8, 8, 8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new TText(adminText(rowTitle(row)), TText::role(&TTextTheme::bodyLarge)));
  texts->addWidget(new TText(adminText(rowSubtitle(row)), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant()));
  line->addLayout(texts, 1);
  auto* edit = new TIconButton(TIcon::material(kAppVersionEditIcon), adminText(QStringLiteral("Edit")));
  edit->setObjectName(QStringLiteral("edit"));
  // The row is copied into the handler, because the reference ends with this call and the click
  // comes later.
  connect(edit, &QAbstractButton::clicked, this, [this, row] { openForm(row); });
  line->addWidget(edit);
  return entry;
}

void TAdminAppVersionsListPage::openForm(std::optional<QVariantMap> row) {
  // A result of false, or one without a value, converts to false and leaves the list as it is.
  continueWhileAlive(showAppVersionForm(this, std::move(row)), this, [this](const QVariant& result) {
    if (result.toBool()) refresh();
  });
}
