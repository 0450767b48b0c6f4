#include "features/admin/ui/pages/app_requirements/app_requirements_form.dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QTimeZone>
#include <QVBoxLayout>

#include "astro/dates/astro_date.h"
#include "core/errors/error.service.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "data/data_providers.h"
#include "features/admin/data/app_requirements.repository.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

constexpr char32_t kRequirementCalendarIcon = 0xe935;  // calendar_today

std::optional<TTranslatable> requiredField(const QString& text) {
  if (text.isEmpty()) return adminText(QStringLiteral("Required"));
  return std::nullopt;
}

// Asks for the local time of day, starting at the current time.
QFuture<std::optional<QTime>> askRequirementTime(QWidget* context) {
  return TDialog::show(context, [] {
           auto* field = new TTextField({.label = adminText(QStringLiteral("Time (HH:mm, local)")),
                                         .validator = [](const QString& text) -> std::optional<TTranslatable> {
                                           if (QTime::fromString(text.trimmed(), QStringLiteral("H:mm")).isValid()) return std::nullopt;
                                           return adminText(QStringLiteral("Enter a time such as 09:30"));
                                         },
                                         .autofocus = true,
                                         .initialValue = QTime::currentTime().toString(QStringLiteral("HH:mm"))});
           return new TOkCancelDialog(TDialog::titleText(adminText(QStringLiteral("Time"))), field, TTranslatable(TGeneralStrings::ok),
                                      TTranslatable(TGeneralStrings::cancel), [field](TDialog* dialog) {
                                        if (field->validate()) TDialog::close(dialog, QTime::fromString(field->text().trimmed(), QStringLiteral("H:mm")));
                                      });
         })
      .then([](const QVariant& result) -> std::optional<QTime> {
        if (!result.canConvert<QTime>() || !result.toTime().isValid()) return std::nullopt;
        return result.toTime();
      });
}

}  // namespace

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
  m_platform = new TTextField({.label = adminText(QStringLiteral("Platform (ios,android,macos,windows,linux,web)")),
                               .validator = requiredField});
  m_minBuild = new TTextField({.label = adminText(QStringLiteral("Min required build (int)")), .validator = requiredField});
  m_recommended = new TTextField({.label = adminText(QStringLiteral("Recommended build (int, optional)"))});
  auto* at = new TAdminListTile(adminText(QStringLiteral("Required at (UTC ISO8601, optional)")), [this] { selectRequiredAt(); },
                                TIcon::material(kRequirementCalendarIcon));
  m_requiredAtText = new TText(adminText(QStringLiteral("Tap to select date and time")), TText::role(&TTextTheme::bodyMedium),
                               TText::onSurfaceVariant());
  at->setTrailing(m_requiredAtText);
  column->addWidget(m_platform);
  column->addWidget(m_minBuild);
  column->addWidget(at);
  column->addWidget(m_recommended);
}

void TAppRequirementsFormDialog::setRequiredAt(const QDateTime& local) {
  m_requiredAt = local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
  m_requiredAtText->setTranslatable(adminText(m_requiredAt));
  m_requiredAtText->setColorOf(TText::onSurface());
}

void TAppRequirementsFormDialog::selectRequiredAt() {
  const QDate today = QDate::currentDate();
  auto date = showAstroDatePicker(this, TAstroDateTime(2020, 1, 1), TAstroDateTime(today.year(), today.month(), today.day()),
                                  TAstroDateTime(2030, 1, 1));
  continueWhileAlive(date, this, [this](const std::optional<TAstroDateTime>& chosen) {
    if (!chosen) return;
    const QDate day(chosen->year(), chosen->month(), chosen->day());
    continueWhileAlive(askRequirementTime(this), this, [this, day](const std::optional<QTime>& time) {
      if (time) setRequiredAt(QDateTime(day, *time, QTimeZone::systemTimeZone()));
    });
  });
}

void TAppRequirementsFormDialog::save() {
  if (m_saving || !TForm{m_platform, m_minBuild}.validate()) return;
  m_saving = true;
  const QVariantMap record = TAppRequirementsAdminRepository::buildRecord(m_platform->text(), m_minBuild->text(), m_requiredAt,
                                                                          m_recommended->text());
  auto stored = msgService().tryCallAsync([repository = m_repository, record] { return repository->create(record); },
                                          {.reportToSentry = true});
  // A failed insert keeps the dialog open with its values.
  continueWhileAlive(stored, this, [this](const std::optional<QVariantMap>& row) {
    m_saving = false;
    if (row) TDialog::close(this, true);
  });
}

void showAppRequirementsForm(QWidget* context) {
  TDialog::show(context, [] { return new TAppRequirementsFormDialog; });
}
