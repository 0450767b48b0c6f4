/*
 * Shows the stored app requirements above a form that adds another one. On OK the dialog checks
 * the two required fields, builds a record from the texts and inserts it through the repository
 * without blocking; it closes with true once a row comes back. A flag marks the time in between,
 * and the loading and storing calls hold their own share of the repository so that they do not
 * depend on the dialog.
 */
#include "features/admin/ui/pages/app_requirements/app_requirements_form.dialog.h"

#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "features/admin/data/app_requirements.repository.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "features/admin/ui/widgets/admin_rows.widget.h"
#include "features/admin/ui/widgets/date_time_field.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Returns the message to show, or no value when the text passes. It checks presence alone; the
// text itself goes to buildRecord() as typed.
std::optional<TTranslatable> requiredField(const QString& text) {
  if (text.isEmpty()) return adminText(QStringLiteral("Required"));
  return std::nullopt;
}

}  // namespace

// Without a repository, one is built on the data source from the global container, which must then
// be available. Cancel closes with false; OK runs save(), which closes with true after the insert.
TAppRequirementsFormDialog::TAppRequirementsFormDialog(std::shared_ptr<TAppRequirementsAdminRepository> repository, QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(adminText(QStringLiteral("App Requirement"))), new QWidget, TTranslatable(TGeneralStrings::ok),
                      TTranslatable(TGeneralStrings::cancel), [](TDialog* d) { static_cast<TAppRequirementsFormDialog*>(d)->save(); },
                      [](TDialog* d) { TDialog::close(d, false); }, false, parent),
      m_repository(repository ? std::move(repository)
                              : std::make_shared<TAppRequirementsAdminRepository>(requireGlobalContainer().readShared(supabaseDataSourceProvider))) {
  auto* form = content();
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The rows that already hold, so that staff see what a new row adds to or replaces.
  column->addWidget(new TText(adminText(QStringLiteral("Existing requirements")), TText::role(&TTextTheme::titleSmall)));
  // load captures the repository rather than this, so a listing still under way does not reach
  // into the dialog.
  m_rows = new TAdminRowsView({.load = [repository = m_repository] { return repository->listAll(); },
                               .entry = [](const QVariantMap& row) -> QWidget* {
                                 auto* line = new TText(adminText(TAppRequirementsAdminRepository::rowText(row)),
                                                        TText::role(&TTextTheme::bodySmall));
                                 line->setWordWrap(true);
                                 return line;
                               },
                               .emptyText = QStringLiteral("No requirements"),
                               .entryName = QStringLiteral("requirement")});
  column->addWidget(m_rows);
  column->addSpacing(8);
  m_platform = new TTextField({.label = adminText(QStringLiteral("Platform (ios,android,macos,windows,linux,web)")),
                               .validator = requiredField});
  m_minBuild = new TTextField({.label = adminText(QStringLiteral("Min required build (int)")), .validator = requiredField});
  m_recommended = new TTextField({.label = adminText(QStringLiteral("Recommended build (int, optional)"))});
  m_requiredAt = new TAdminDateTimeField(QStringLiteral("Required at (UTC ISO8601, optional)"));
  column->addWidget(m_platform);
  column->addWidget(m_minBuild);
  column->addWidget(m_requiredAt);
  column->addWidget(m_recommended);
  column->addStretch();
}

QString TAppRequirementsFormDialog::requiredAt() const { return m_requiredAt->text(); }

void TAppRequirementsFormDialog::setRequiredAt(const QDateTime& local) { m_requiredAt->setText(TAdminDateTimeField::utcText(local)); }

void TAppRequirementsFormDialog::save() {
  // m_saving is tested first, so a second OK during an insert neither validates nor inserts again.
  // The optional fields are left out of the form check.
  if (m_saving || !TForm{m_platform, m_minBuild}.validate()) return;
  m_saving = true;
  const QVariantMap record = TAppRequirementsAdminRepository::buildRecord(m_platform->text(), m_minBuild->text(), requiredAt(),
                                                                          m_recommended->text());
  auto stored = msgService().tryCallAsync([repository = m_repository, record] { return repository->create(record); },
                                          {.reportToSentry = true});
  // A failed insert keeps the dialog open with its values.
  continueWhileAlive(stored, this, [this](const std::optional<QVariantMap>& row) {
    // Cleared on failure as well, so that staff can correct the values and press OK again.
    m_saving = false;
    if (row) TDialog::close(this, true);
  });
}

// The dialog falls back to its default repository, and what show() returns is dropped, so callers
// do not learn here whether a row was added.
void showAppRequirementsForm(QWidget* context) {
  TDialog::show(context, [] { return new TAppRequirementsFormDialog; });
}
