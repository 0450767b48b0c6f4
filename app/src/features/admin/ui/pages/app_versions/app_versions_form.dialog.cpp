/*
 * Creates or edits one app version row in a dialog. The optional row passed in decides the mode:
 * with it the title says edit, the fields start from its values and saving updates by its id;
 * without it saving creates a row. Saving validates the texts, builds a record and writes it
 * through the repository without blocking, and the dialog closes with true once a row comes back.
 */
#include "features/admin/ui/pages/app_versions/app_versions_form.dialog.h"

#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "features/admin/data/app_versions.repository.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

constexpr int kAppVersionFormWidth = 1000;

std::optional<TTranslatable> appVersionRequired(const QString& text) {
  if (text.trimmed().isEmpty()) return adminText(QStringLiteral("Required"));
  return std::nullopt;
}

// A build with letters would be stored as no build at all, which hides the release from the update notice.
std::optional<TTranslatable> appVersionBuild(const QString& text) {
  // Presence comes first so that an empty field reads as required, not as a bad number. For
  // example " 120 " passes after trimming, while "12a" or a number beyond 64 bits fails in
  // toLongLong().
  if (auto missing = appVersionRequired(text)) return missing;
  bool ok = false;
  text.trimmed().toLongLong(&ok);
  if (!ok) return adminText(QStringLiteral("Enter a whole number"));
  return std::nullopt;
}

// A missing key and a stored null both give an empty text, so a field without a value starts
// blank. A build number of 120 gives "120".
QString appVersionText(const QVariantMap& row, const char* key) {
  const QVariant value = row.value(QLatin1String(key));
  return value.isNull() ? QString() : value.toString();
}

}  // namespace

TAppVersionFormDialog::TAppVersionFormDialog(std::optional<QVariantMap> row, std::shared_ptr<TAppVersionsAdminRepository> repository,
                                             QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(adminText(row ? QStringLiteral("Edit App Version") : QStringLiteral("Create App Version"))),
                      new QWidget, TTranslatable(TGeneralStrings::ok), TTranslatable(TGeneralStrings::cancel),
                      [](TDialog* d) { static_cast<TAppVersionFormDialog*>(d)->save(); }, [](TDialog* d) { TDialog::close(d, false); }, false,
                      parent),
      m_row(std::move(row)),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TAppVersionsAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))) {
  QList<TDropdownItem> items;
  for (const QString& platform : TAppVersionsAdminRepository::platforms()) items.append({platform, adminText(platform)});
  // The handler keeps m_platform current, and save() reads that field rather than the box.
  m_platformBox = new TDropdownButton({.items = items, .value = m_platform, .onChanged = [this](const QVariant& v) {
                                         // An empty choice keeps the platform.
                                         if (!v.toString().isEmpty()) m_platform = v.toString();
                                       },
                                       .expanded = true});
  m_version = new TTextField({.label = adminText(QStringLiteral("Version (e.g. 1.2.3)")), .border = TTextField::Border::outlined,
                              .validator = appVersionRequired});
  m_build = new TTextField({.label = adminText(QStringLiteral("Build number (int)")), .border = TTextField::Border::outlined,
                            .validator = appVersionBuild});
  m_notes = new TTextField({.label = adminText(QStringLiteral("Release notes (optional)")), .border = TTextField::Border::outlined, .maxLines = 4});
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* caption = new TText(adminText(QStringLiteral("Platform")), TText::role(&TTextTheme::bodySmall), TText::onSurfaceVariant());
  column->addWidget(caption);
  column->addWidget(m_platformBox);
  column->addWidget(m_version);
  column->addWidget(m_build);
  column->addWidget(m_notes);
  column->addStretch();
  // Runs after the controls exist, since it writes to them. A row without a platform keeps the
  // initial choice.
  if (m_row) {
    const QString stored = appVersionText(*m_row, "platform");
    if (!stored.isEmpty()) setPlatform(stored);
    m_version->setText(appVersionText(*m_row, "version"));
    m_build->setText(appVersionText(*m_row, "build_number"));
    m_notes->setText(TAppVersionsAdminRepository::notesText(m_row->value(QStringLiteral("release_notes"))));
  }
}

// Sets the field and the box together, so the record and the display agree without relying on the
// box's change handler.
void TAppVersionFormDialog::setPlatform(const QString& platform) {
  m_platform = platform;
  m_platformBox->setValue(platform);
}

void TAppVersionFormDialog::save() {
  bool valid = m_version->validate();
  // validate() stands before && so that it runs even when the version has failed, and one press
  // checks both fields; the other order would skip it.
  valid = m_build->validate() && valid;
  if (m_saving || !valid) return;
  m_saving = true;
  const QVariantMap record = TAppVersionsAdminRepository::buildRecord(m_platform, m_version->text(), m_build->text(), m_notes->text());
  const QString id = m_row ? appVersionText(*m_row, "id") : QString();
  // What the call needs is copied into it, including the mode, so the write does not reach into
  // the dialog while it runs.
  auto stored = msgService().tryCallAsync(
      [repository = m_repository, record, id, editing = m_row.has_value()] { return editing ? repository->update(id, record) : repository->create(record); },
      {.reportToSentry = true});
  // A failed write is shown and keeps the dialog open with its values.
  continueWhileAlive(stored, this, [this](const std::optional<QVariantMap>& row) {
    m_saving = false;
    if (row) TDialog::close(this, true);
  });
}

// Cancel closes the dialog with false, a stored row with true. The height is QWIDGETSIZE_MAX, Qt's
// own upper bound for widgets, so just the width carries a real limit.
QFuture<QVariant> showAppVersionForm(QWidget* context, std::optional<QVariantMap> row) {
  return TDialog::show(context, [row] { return new TAppVersionFormDialog(row); }, QSize(kAppVersionFormWidth, QWIDGETSIZE_MAX));
}
