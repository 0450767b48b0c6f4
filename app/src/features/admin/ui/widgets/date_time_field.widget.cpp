/*
 * Leads from the stored moment to a new one through two dialogs. select() takes its start from the
 * current text, asks for a day and then for a time, and passes the pair through utcText() to
 * setText(), which alone changes the value and emits textChanged. The dialogs work in local time
 * while the stored text is UTC, so the conversions at both ends have to stay paired.
 */
#include "features/admin/ui/widgets/date_time_field.widget.h"

#include <QTimeZone>
#include <QVBoxLayout>

#include "astro/dates/astro_date.h"
#include "core/locale/general.strings.h"
#include "core/utils/async.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

constexpr char32_t kDateTimeFieldIcon = 0xe935;  // calendar_today

// Asks for a local time of day.
QFuture<std::optional<QTime>> askTimeOfDay(QWidget* context, const QString& title, const QTime& start) {
  return TDialog::show(context, [title, start] {
           auto* field = new TTextField({.label = adminText(QStringLiteral("Time (HH:mm, local)")),
                                         .validator = [](const QString& text) -> std::optional<TTranslatable> {
                                           // The single H takes "9:30" as well as "09:30"; an hour
                                           // above 23 or a missing minute is refused.
                                           if (QTime::fromString(text.trimmed(), QStringLiteral("H:mm")).isValid()) return std::nullopt;
                                           return adminText(QStringLiteral("Enter a time such as 09:30"));
                                         },
                                         .autofocus = true,
                                         .initialValue = start.toString(QStringLiteral("HH:mm"))});
           return new TOkCancelDialog(TDialog::titleText(adminText(title)), field, TTranslatable(TGeneralStrings::ok),
                                      TTranslatable(TGeneralStrings::cancel), [field](TDialog* dialog) {
                                        // An entry that fails the check keeps the dialog open with
                                        // its error. Trimming and format match the validator's, so
                                        // whatever passes it can also be read here.
                                        if (field->validate()) TDialog::close(dialog, QTime::fromString(field->text().trimmed(), QStringLiteral("H:mm")));
                                      });
         })
      .then([](const QVariant& result) -> std::optional<QTime> {
        // A result that holds no time, or an invalid one, counts as no answer.
        if (!result.canConvert<QTime>() || !result.toTime().isValid()) return std::nullopt;
        return result.toTime();
      });
}

}  // namespace

TAdminDateTimeField::TAdminDateTimeField(const QString& label, QWidget* parent) : QWidget(parent), m_label(label) {
  auto* tile = new TAdminListTile(adminText(label), [this] { select(); }, TIcon::material(kDateTimeFieldIcon));
  m_value = new TText(adminText(QStringLiteral("Tap to select date and time")), TText::role(&TTextTheme::bodyMedium), TText::onSurfaceVariant());
  m_value->setWordWrap(true);
  tile->setTrailing(m_value);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tile);
}

void TAdminDateTimeField::setText(const QString& text) {
  // An equal text emits nothing, so a listener that writes the same value back does not start a
  // loop.
  if (text == m_text) return;
  m_text = text;
  const bool empty = text.isEmpty();
  // A moment may break after its date on narrow screens.
  QString shown = text;
  // The zero-width space goes into the shown copy only; m_text stays without it, so it can still
  // be parsed.
  shown.replace(QLatin1Char('T'), QStringLiteral("T\u200B"));
  m_value->setTranslatable(adminText(empty ? QStringLiteral("Tap to select date and time") : shown));
  m_value->setColorOf(empty ? TText::onSurfaceVariant() : TText::onSurface());
  emit textChanged(text);
}

QDateTime TAdminDateTimeField::startingMoment(const QString& text) {
  const QDateTime read = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
  return read.isValid() ? read.toLocalTime() : QDateTime::currentDateTime();
}

QString TAdminDateTimeField::utcText(const QDateTime& moment) {
  // Z is written as a plain letter, so the conversion must come first: 10:30 at UTC+1 becomes
  // 09:30:00.000Z.
  return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

void TAdminDateTimeField::select() {
  const QDateTime start = startingMoment(m_text);
  // The pickers offer 2020 to 2029; a stored moment outside starts at the nearest end.
  const QDate first(2020, 1, 1), last(2030, 1, 1);
  // A value from 2017 opens on 2020-01-01, one from 2035 on 2030-01-01. Only the day is clamped;
  // the second question still starts from the time of the unclamped moment.
  const QDate day = qBound(first, start.date(), last);
  auto date = showAstroDatePicker(this, TAstroDateTime(first.year(), 1, 1), TAstroDateTime(day.year(), day.month(), day.day()),
                                  TAstroDateTime(last.year(), 1, 1));
  continueWhileAlive(date, this, [this, start](const std::optional<TAstroDateTime>& chosen) {
    if (!chosen) return;
    const QDate chosenDay(chosen->year(), chosen->month(), chosen->day());
    auto time = askTimeOfDay(this, QStringLiteral("Select ") + m_label + QStringLiteral(" time"), start.time());
    continueWhileAlive(time, this, [this, chosenDay](const std::optional<QTime>& at) {
      // Day and time are joined in the device's zone, because both were chosen as local values.
      if (at) setText(utcText(QDateTime(chosenDay, *at, QTimeZone::systemTimeZone())));
    });
  });
}
