/*
 * Lets the user enter a date as a typed year, an era, a month and a typed day, and converts it to
 * an astronomical year. Era and month live in members, while year and day stay as text in their
 * fields until they are read. A change of year, era or month refreshes the day field's helper,
 * because the length of the month can depend on all three. confirm validates both fields and
 * closes with the date, and showAstroDatePicker turns the dialog's result into an optional.
 */
#include "uikit/widgets/astro_date_picker.dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// The month dropdown inside an outlined field; it always shows a month, so its label floats.
class TDecoratedDropdown : public TInputDecorator {
 public:
  TDecoratedDropdown(TDropdownButton* dropdown, TTranslatable label)
      : TInputDecorator(dropdown, {.label = std::move(label), .border = Border::outlined}) {}

 protected:
  bool hasContent() const override { return true; }
};

// Refuses zero as well as text that is no number, since years within an era and days both count
// from 1.
std::optional<int> pickerParsePositive(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

// The lenient counterpart for text still being typed: an empty field gives the fallback, so a day
// limit can be shown at any moment.
int pickerParseOr(const QString& text, int fallback) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

TAstroDatePickerDialog::TAstroDatePickerDialog(TAstroDateTime initialDate, TAstroDateTime firstDate,
                                               TAstroDateTime lastDate, QWidget* parent)
    : TDialog(TDialog::titleText(TGeneralStrings::select_date), new QWidget(), {}, {}, parent), m_first(firstDate),
      m_last(lastDate), m_isBce(initialDate.year() < 1), m_month(initialDate.month()) {
  const int y = initialDate.year();
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(0);

  // The field holds the year within its era, so an astronomical year below 1 is converted: 0 shows
  // as 1, and -499 as 1 - (-499) = 500.
  m_year = new TTextField({.label = TGeneralStrings::year,
                           .border = TInputDecorator::Border::outlined,
                           .validator = [this](const QString& text) { return validateYear(text); },
                           .helper = asTranslatable(yearRangeHint()),
                           .helperMaxLines = 3,
                           .digitsOnly = true,
                           .initialValue = QString::number(y > 0 ? y : 1 - y)});
  connect(m_year, &TTextField::textChanged, this, [this] { refreshDayHelper(); });
  column->addWidget(m_year);
  column->addSpacing(12);

  column->addWidget(new TText(TGeneralStrings::era, TText::role(&TTextTheme::labelMedium), TText::onSurfaceVariant()));
  column->addSpacing(4);
  auto* chips = new QHBoxLayout();
  chips->setSpacing(8);
  m_bceChip = new TChoiceChip(TGeneralStrings::bce, m_isBce);
  m_ceChip = new TChoiceChip(TGeneralStrings::ce, !m_isBce);
  // Either chip flips the era: the unselected one selects its own, the selected one the other.
  connect(m_bceChip, &QAbstractButton::clicked, this, [this] { setBce(!m_isBce); });
  connect(m_ceChip, &QAbstractButton::clicked, this, [this] { setBce(!m_isBce); });
  chips->addWidget(m_bceChip);
  chips->addWidget(m_ceChip);
  chips->addStretch(1);
  column->addLayout(chips);
  column->addSpacing(12);

  QList<TDropdownItem> months;
  for (int m = 1; m <= 12; ++m) {
    months.append({m, TDynTranslatable::make({{QStringLiteral("en"), monthName(m)}})});
  }
  m_monthDropdown = new TDropdownButton(
      {.items = months, .value = m_month, .onChanged = [this](const QVariant& v) { setMonth(v.toInt()); },
       .underline = false, .expanded = true});
  column->addWidget(new TDecoratedDropdown(m_monthDropdown, TGeneralStrings::month));
  column->addSpacing(12);

  m_day = new TTextField({.label = TGeneralStrings::day,
                          .border = TInputDecorator::Border::outlined,
                          .validator = [this](const QString& text) { return validateDay(text); },
                          .helperMaxLines = 2,
                          .digitsOnly = true,
                          .initialValue = QString::number(initialDate.day())});
  column->addWidget(m_day);
  // The first helper text can be set only now that m_day exists.
  refreshDayHelper();

  auto* cancel = new TDialogButton(
      {.label = TGeneralStrings::cancel, .onPressed = [this] { TDialog::close(this); }, .outlined = true});
  auto* ok = new TDialogButton({.label = TGeneralStrings::ok, .onPressed = [this] { confirm(); }});
  m_cancel = cancel;
  m_ok = ok;
  setActions({cancel, ok});
  setMinimumWidth(360);

  // Month names and the range hint follow the language.
  connect(&TLocalization::instance(), &TLocalization::localeChanged, this, [this] {
    // The hint is text already resolved in one language, and it may contain the era's name, so it
    // is built anew.
    m_year->setHelperText(asTranslatable(yearRangeHint()));
    // The items also hold resolved month names, so the list is refilled with the same values 1 to
    // 12 and m_month is selected again.
    m_monthDropdown->clear();
    for (int m = 1; m <= 12; ++m) m_monthDropdown->addItem(monthName(m), m);
    m_monthDropdown->setValue(m_month);
    refreshDayHelper();
  });
}

int TAstroDatePickerDialog::maxDay(int year, int month) {
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // C++ gives a negative remainder for a negative year; this brings it into 0 to b - 1. For -100
    // the remainders by 4 and 100 are 0, but by 400 it is 300, so February has 28 days.
    auto mod = [](int a, int b) { return ((a % b) + b) % b; };
    const bool leap = mod(year, 4) == 0 && (mod(year, 100) != 0 || mod(year, 400) == 0);
    return leap ? 29 : 28;
  }
  // Clamping keeps the index inside the table: month 0 reads January's length and 13 December's.
  return kLengths[qBound(1, month, 12) - 1];
}

QString TAstroDatePickerDialog::monthName(int month) {
  return TLocalization::current().standaloneMonthName(month, QLocale::LongFormat);
}

QString TAstroDatePickerDialog::displayYear(int astronomicalYear) {
  if (astronomicalYear > 0) return QString::number(astronomicalYear);
  return QString::number(1 - astronomicalYear) + QLatin1Char(' ') + TTranslatable(TGeneralStrings::bce).tr();
}

void TAstroDatePickerDialog::setBce(bool bce) {
  // The typed year keeps its text but changes its meaning: 5 CE is year 5, while 5 BCE is 1 - 5 =
  // -4, a leap year, so February's limit goes from 28 to 29.
  m_isBce = bce;
  m_bceChip->setSelected(bce);
  m_ceChip->setSelected(!bce);
  refreshDayHelper();
}

void TAstroDatePickerDialog::setMonth(int month) {
  m_month = qBound(1, month, 12);
  m_monthDropdown->setValue(m_month);
  refreshDayHelper();
}

int TAstroDatePickerDialog::astronomicalYear() const {
  const int typed = pickerParseOr(m_year->text(), 1);
  // There is no year 0 between the eras, hence 1 - typed: 1 BCE is 0 and 500 BCE is -499. An
  // unreadable text counts as 1, which gives year 1 or 0 depending on the era.
  return m_isBce ? 1 - typed : typed;
}

QString TAstroDatePickerDialog::yearRangeHint() const {
  return TTranslatable(TGeneralStrings::available_year_range)
      .trArgs({{QStringLiteral("from"), displayYear(m_first.year())}, {QStringLiteral("to"), displayYear(m_last.year())}});
}

QString TAstroDatePickerDialog::dayHelperText() const {
  return QStringLiteral("1 – ") + QString::number(maxDay(astronomicalYear(), m_month));
}

void TAstroDatePickerDialog::refreshDayHelper() {
  // The year field is connected before the day field is created, so m_day can still be null during
  // construction.
  if (m_day) m_day->setHelperText(asTranslatable(dayHelperText()));
}

std::optional<TTranslatable> TAstroDatePickerDialog::validateYear(const QString& text) const {
  const std::optional<int> typed = pickerParsePositive(text);
  if (!typed) return TTranslatable(TGeneralStrings::invalid_year);
  // The range is compared in astronomical years, where BCE dates sort correctly: 500 BCE (-499)
  // comes before 44 BCE (-43).
  const int year = m_isBce ? 1 - *typed : *typed;
  if (year < m_first.year() || year > m_last.year()) return TTranslatable(TGeneralStrings::year_out_of_range);
  return std::nullopt;
}

std::optional<TTranslatable> TAstroDatePickerDialog::validateDay(const QString& text) const {
  const std::optional<int> day = pickerParsePositive(text);
  // The limit follows the year field even when that is unreadable: it then counts as 1, so
  // February in CE allows 28 days.
  if (!day || *day > maxDay(astronomicalYear(), m_month)) return TTranslatable(TGeneralStrings::invalid_day);
  return std::nullopt;
}

bool TAstroDatePickerDialog::confirm() {
  TForm form{m_year, m_day};
  if (!form.validate()) {
    // Error texts can change the height of the fields, so the surrounding layout is told to ask
    // for the size again.
    updateGeometry();
    return false;
  }
  // Both texts have passed validation as positive numbers, so these conversions need no check of
  // their own.
  const int typed = m_year->text().toInt();
  const int year = m_isBce ? 1 - typed : typed;
  const int day = qBound(1, m_day->text().toInt(), maxDay(year, m_month));
  TDialog::close(this, QVariant::fromValue(TAstroDateTime(year, m_month, day)));
  return true;
}

QFuture<std::optional<TAstroDateTime>> showAstroDatePicker(QWidget* context, TAstroDateTime firstDate,
                                                          TAstroDateTime initialDate, TAstroDateTime lastDate) {
  // The builder captures the dates by reference, so it has to run before this function returns.
  // The constructor takes the initial date first, whereas this function takes it second.
  return TDialog::show(context, [&] { return new TAstroDatePickerDialog(initialDate, firstDate, lastDate); })
      .then([](const QVariant& result) -> std::optional<TAstroDateTime> {
        // Cancel closes without a value, which ends up here as nullopt.
        if (!result.canConvert<TAstroDateTime>() || !result.isValid()) return std::nullopt;
        return result.value<TAstroDateTime>();
      });
}
