/*
 * Asks for a time of day in two number fields and delivers it as a future. The fields are built by
 * a free function before the dialog object exists, so the dialog finds them again by object name.
 * OK runs confirm(), which closes the dialog with a QTime only when both fields pass their range
 * check. showHoroscopeTimePicker() then turns the dialog's untyped result into an optional time.
 */
#include "features/horoscopes/ui/form/time_picker.dialog.h"

#include <QHBoxLayout>
#include <QLabel>

#include "features/horoscopes/domain/horoscopes.strings.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Accepts whole numbers from 0 to `highest`. With 23, "07" passes as 7, while "24" gets the range
// message with 0 and 23 filled in. Text that is no number, or too large for an int, fails through
// `ok` and gets the same message.
std::optional<TTranslatable> timePickerRange(const QString& text, int highest) {
  if (text.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < 0 || value > highest) {
    return TTranslatable(THoroscopesStrings::x_to_y).applyArgs({{QStringLiteral("x"), QStringLiteral("0")},
                                                               {QStringLiteral("y"), QString::number(highest)}});
  }
  return std::nullopt;
}

QWidget* timePickerContent(QTime initial) {
  TTextField** hour = nullptr;
  TTextField** minute = nullptr;
  // Holds only the pointers. The fields themselves are children of `box` and live on after this
  // function returns.
  TTextField* made[2] = {nullptr, nullptr};
  hour = &made[0];
  minute = &made[1];
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 8, 0, 8);
  *hour = new TTextField({.label = asTranslatable(QStringLiteral("hh")),
                          .border = TTextField::Border::outlined,
                          .validator = [](const QString& t) { return timePickerRange(t, 23); },
                          .autofocus = true,
                          .digitsOnly = true,
                          .initialValue = QStringLiteral("%1").arg(initial.hour(), 2, 10, QLatin1Char('0'))},
                         box);
  *minute = new TTextField({.label = asTranslatable(QStringLiteral("mm")),
                            .border = TTextField::Border::outlined,
                            .validator = [](const QString& t) { return timePickerRange(t, 59); },
                            .digitsOnly = true,
                            .initialValue = QStringLiteral("%1").arg(initial.minute(), 2, 10, QLatin1Char('0'))},
                           box);
  auto* colon = new QLabel(QStringLiteral(":"), box);
  // Aligned to the top so that both fields stay level when one of them grows taller.
  row->addWidget(*hour, 1, Qt::AlignTop);
  row->addWidget(colon, 0, Qt::AlignTop);
  row->addWidget(*minute, 1, Qt::AlignTop);
  (*hour)->setObjectName(QStringLiteral("hour"));
  (*minute)->setObjectName(QStringLiteral("minute"));
  return box;
}

}  // namespace

THoroscopeTimePickerDialog::THoroscopeTimePickerDialog(QTime initial, QWidget* parent)
    : TOkCancelDialog(TDialog::titleText(THoroscopesStrings::time), timePickerContent(initial),
                      TGeneralStrings::ok, TGeneralStrings::cancel, [](TDialog* dialog) {
                        // The cast holds because this callback is given only to the base of a
                        // THoroscopeTimePickerDialog.
                        static_cast<THoroscopeTimePickerDialog*>(dialog)->confirm();
                      },
                      {}, false, parent) {
  // The names must match those set in timePickerContent(). Otherwise the pointers stay null and
  // confirm() has no fields to check.
  m_hour = content()->findChild<TTextField*>(QStringLiteral("hour"));
  m_minute = content()->findChild<TTextField*>(QStringLiteral("minute"));
}

bool THoroscopeTimePickerDialog::confirm() {
  // Once this check has passed, both toInt() calls succeed and the QTime is valid: "07" and "05"
  // give 07:05.
  if (!TForm{m_hour, m_minute}.validate()) return false;
  TDialog::close(this, QVariant::fromValue(QTime(m_hour->text().toInt(), m_minute->text().toInt())));
  return true;
}

QFuture<std::optional<QTime>> showHoroscopeTimePicker(QWidget* context, QTime initial) {
  return TDialog::show(context, [initial] { return new THoroscopeTimePickerDialog(initial); })
      .then([](const QVariant& result) -> std::optional<QTime> {
        // A close without a value fails canConvert(). The second test is needed because a value
        // may be convertible and still give an invalid time.
        if (!result.canConvert<QTime>() || !result.value<QTime>().isValid()) return std::nullopt;
        return result.value<QTime>();
      });
}
