/*
 * Opens the date picker over a test window, drives its fields, era chips and buttons, and checks
 * the texts it shows and the date it gives back. Dates use astronomical years, where 0 is 1 BCE,
 * while the year field shows a positive number and leaves the era to the chips. A BCE field value
 * n therefore stands for the year 1 - n. Picker opens the dialog on construction and keeps the
 * future of its answer, which a test reads after something has closed the dialog.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "support/test_support.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/text_field.widget.h"
#include "widgets_fixture.h"

namespace {

// The horoscope form's range.
const TAstroDateTime kPickerFirst(TAstroDateTime::minYear, 1, 1);
const TAstroDateTime kPickerLast(TAstroDateTime::maxYear, 12, 31);

// One open picker with its window. The window is declared first because the constructor opens the
// dialog over it. The dialog pointer is borrowed from the window's children and is null if no
// dialog opened.
struct Picker {
  std::unique_ptr<QWidget> window = makeWindow();
  QFuture<std::optional<TAstroDateTime>> result;
  TAstroDatePickerDialog* dialog = nullptr;

  Picker(TAstroDateTime initial, TAstroDateTime first = kPickerFirst, TAstroDateTime last = kPickerLast) {
    result = showAstroDatePicker(window.get(), first, initial, last);
    dialog = window->findChild<TAstroDatePickerDialog*>();
  }
  // Waits for the answer, so call it only after an action that closes the dialog. An empty
  // optional means the user chose no date.
  std::optional<TAstroDateTime> value() { return waitFor(result).result(); }
};

TEST(AstroDatePicker, YearZeroOpensAsOneBceAndComesBackUnchanged) {
  // The 29th of February of year 0 is valid only if the leap rule sees the astronomical year. The
  // field shows 1 - 0 = 1 with the BCE chip selected, and OK has to turn that back into 0.
  Picker picker(TAstroDateTime(0, 2, 29));
  ASSERT_NE(picker.dialog, nullptr);
  EXPECT_EQ(picker.dialog->yearField()->text(), "1");
  EXPECT_TRUE(picker.dialog->isBce());
  EXPECT_TRUE(picker.dialog->bceChip()->isSelected());
  EXPECT_FALSE(picker.dialog->ceChip()->isSelected());
  EXPECT_EQ(picker.dialog->dayHelperText(), QStringLiteral("1 – 29"));  // year 0 is a leap year
  click(picker.dialog->okButton());
  const auto date = picker.value();
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(*date, TAstroDateTime(0, 2, 29));
  EXPECT_FALSE(date->isUtc());
}

TEST(AstroDatePicker, InitialYearsShowTheirEra) {
  // 1 - (-99) = 100, so the year -99 reads as 100 BCE.
  Picker bce(TAstroDateTime(-99, 6, 1));
  EXPECT_EQ(bce.dialog->yearField()->text(), "100");
  EXPECT_TRUE(bce.dialog->isBce());
  Picker ce(TAstroDateTime(1987, 6, 1));
  EXPECT_EQ(ce.dialog->yearField()->text(), "1987");
  EXPECT_FALSE(ce.dialog->isBce());
}

// maxDay takes the astronomical year. -4 and -400 are leap years, -100 is not because it divides
// by 100 but not by 400, and -1 is not because it does not divide by 4.
TEST(AstroDatePicker, FebruaryFollowsTheLeapRuleBeforeYearOne) {
  struct Case {
    int year;
    int days;
  } cases[] = {{2000, 29}, {0, 29}, {-4, 29}, {-400, 29}, {1900, 28}, {-100, 28}, {-1, 28}, {2023, 28}, {2024, 29}};
  for (const Case& c : cases) EXPECT_EQ(TAstroDatePickerDialog::maxDay(c.year, 2), c.days) << c.year;
  EXPECT_EQ(TAstroDatePickerDialog::maxDay(-100, 4), 30);
  EXPECT_EQ(TAstroDatePickerDialog::maxDay(-100, 12), 31);
}

TEST(AstroDatePicker, DayHelperFollowsYearEraAndMonth) {
  Picker picker(TAstroDateTime(2000, 2, 1));
  EXPECT_EQ(picker.dialog->dayHelperText(), QStringLiteral("1 – 29"));
  picker.dialog->yearField()->setText("1900");
  EXPECT_EQ(picker.dialog->dayField()->helperText(), QStringLiteral("1 – 28"));
  // The year 101 and the year -100 both have a 28-day February, so this step alone would not show
  // that the era counts. The next one does: 1 CE has 28 days, but 1 BCE is year 0 and has 29.
  picker.dialog->yearField()->setText("101");
  click(picker.dialog->bceChip());  // astronomical -100
  EXPECT_EQ(picker.dialog->dayField()->helperText(), QStringLiteral("1 – 28"));
  picker.dialog->yearField()->setText("1");  // 1 BCE = year 0
  EXPECT_EQ(picker.dialog->dayField()->helperText(), QStringLiteral("1 – 29"));
  picker.dialog->setMonth(4);
  EXPECT_EQ(picker.dialog->dayField()->helperText(), QStringLiteral("1 – 30"));
}

TEST(AstroDatePicker, YearChecksUseTheCallersRange) {
  // The range is wider than the form's, so the limits checked here can only come from the caller's
  // dates.
  Picker wide(TAstroDateTime(1, 1, 1), TAstroDateTime(-5000, 1, 1), TAstroDateTime(5000, 1, 1));
  auto* d = wide.dialog;
  d->setBce(true);
  EXPECT_FALSE(d->validateYear("1").has_value());  // 1 BCE
  EXPECT_EQ(d->validateYear("0"), TTranslatable(TGeneralStrings::invalid_year));
  // A signed year is refused although the range reaches -5000, since the era comes from the chip
  // alone. The last text does not fit a 32-bit int and counts as invalid, not as out of range.
  for (const char* bad : {"", "abc", "-3", "99999999999"}) {
    EXPECT_EQ(d->validateYear(QString::fromLatin1(bad)), TTranslatable(TGeneralStrings::invalid_year)) << bad;
  }
  EXPECT_EQ(d->validateYear("5002"), TTranslatable(TGeneralStrings::year_out_of_range));  // -5001
  EXPECT_FALSE(d->validateYear("5001").has_value());                                      // -5000

  // The form's default range accepts 3000 in both eras. As 3000 BCE is -2999, the two ends are not
  // mirror images: 3001 BCE, or -3000, is already outside.
  Picker form(TAstroDateTime(2000, 1, 1));
  form.dialog->setBce(false);
  EXPECT_FALSE(form.dialog->validateYear("3000").has_value());
  EXPECT_EQ(form.dialog->validateYear("3001"), TTranslatable(TGeneralStrings::year_out_of_range));
  form.dialog->setBce(true);
  EXPECT_FALSE(form.dialog->validateYear("3000").has_value());  // -2999
  EXPECT_EQ(form.dialog->validateYear("3001"), TTranslatable(TGeneralStrings::year_out_of_range));
}

TEST(AstroDatePicker, RangeHintNamesBothEnds) {
  // The first year is -5399, shown as 1 - (-5399) = 5400 BCE. The last year is CE and carries no
  // era.
  Picker picker(TAstroDateTime(1, 1, 1), TAstroDateTime(-5399, 1, 1), TAstroDateTime(5400, 1, 1));
  EXPECT_EQ(picker.dialog->yearRangeHint(), QStringLiteral("Available: 5400 BCE – 5400"));
  EXPECT_EQ(picker.dialog->yearField()->helperText(), picker.dialog->yearRangeHint());
  EXPECT_EQ(TAstroDatePickerDialog::displayYear(-499), QStringLiteral("500 BCE"));
  // The language changes while the dialog is open, and the hint has to follow without a new
  // dialog.
  TLocalization::setCurrent(QLocale(QLocale::German));
  EXPECT_EQ(picker.dialog->yearField()->helperText(), QStringLiteral("Verfügbar: 5400 v. Chr. – 5400"));
  EXPECT_EQ(TAstroDatePickerDialog::monthName(3), QStringLiteral("März"));
  // The language is global, so it goes back to English for the tests that compare English texts.
  TLocalization::setCurrent(QLocale(QLocale::English));
  EXPECT_EQ(TAstroDatePickerDialog::monthName(3), QStringLiteral("March"));
}

TEST(AstroDatePicker, InvalidFieldsKeepTheDialogOpenWithTheirErrors) {
  Picker picker(TAstroDateTime(2000, 4, 1));
  // April has 30 days, so only the day is wrong and the year field must stay without an error.
  picker.dialog->dayField()->setText("31");
  // Taken before OK, because showing the error text may make the panel higher but must never make
  // it lower.
  const int before = TModalRoute::of(picker.dialog)->panelGeometry().height();
  click(picker.dialog->okButton());
  QApplication::processEvents();
  EXPECT_EQ(picker.dialog->dayField()->errorText(), TTranslatable(TGeneralStrings::invalid_day).tr());
  EXPECT_FALSE(picker.dialog->yearField()->hasError());
  EXPECT_FALSE(picker.result.isFinished());
  EXPECT_GE(TModalRoute::of(picker.dialog)->panelGeometry().height(), before);

  // Switching a CE year to BCE can leave the range; it shows only on OK.
  picker.dialog->dayField()->setText("30");
  // The day is valid again, so from here on only the year can hold the dialog open.
  picker.dialog->yearField()->setText("3000");
  click(picker.dialog->bceChip());  // 3000 BCE = -2999, still inside
  picker.dialog->yearField()->setText("3001");
  EXPECT_FALSE(picker.dialog->yearField()->hasError());
  click(picker.dialog->okButton());
  EXPECT_EQ(picker.dialog->yearField()->errorText(), TTranslatable(TGeneralStrings::year_out_of_range).tr());
  EXPECT_FALSE(picker.result.isFinished());

  // The era is still BCE from the chip click above, so 44 becomes 1 - 44 = -43.
  picker.dialog->yearField()->setText("44");
  click(picker.dialog->okButton());
  EXPECT_EQ(picker.value(), TAstroDateTime(-43, 4, 30));
}

TEST(AstroDatePicker, TappingEitherChipFlipsTheEraAndKeepsTheYearText) {
  Picker picker(TAstroDateTime(1500, 1, 1));
  click(picker.dialog->ceChip());  // the selected chip switches to the other era
  EXPECT_TRUE(picker.dialog->isBce());
  EXPECT_EQ(picker.dialog->yearField()->text(), "1500");
  click(picker.dialog->ceChip());  // the unselected one selects its own
  EXPECT_FALSE(picker.dialog->isBce());
  // The text 1500 never changed; only the era decides between 1500 and 1 - 1500 = -1499.
  EXPECT_EQ(picker.dialog->astronomicalYear(), 1500);
}

// Each way out must give an empty optional, not the initial date. Every block opens its own
// picker, since an answered one cannot be used again.
TEST(AstroDatePicker, CancelEscapeAndAClickOutsideGiveNothing) {
  {
    Picker picker(TAstroDateTime(2000, 1, 1));
    click(picker.dialog->cancelButton());
    EXPECT_EQ(picker.value(), std::nullopt);
  }
  {
    Picker picker(TAstroDateTime(2000, 1, 1));
    // The key goes to the year's line edit, so Escape has to work while the user is typing in a
    // field.
    tapKey(picker.dialog->yearField()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(picker.value(), std::nullopt);
  }
  {
    Picker picker(TAstroDateTime(2000, 1, 1));
    TModalRoute* route = TModalRoute::of(picker.dialog);
    // The route takes clicks outside the panel too, and a point this close to its corner is clear
    // of the panel.
    click(route, QPoint(5, 5));
    EXPECT_EQ(picker.value(), std::nullopt);
  }
}

TEST(AstroDatePicker, YearAndDayTakeDigitsOnly) {
  Picker picker(TAstroDateTime(2000, 1, 1));
  QLineEdit* year = picker.dialog->yearField()->lineEdit();
  year->clear();
  year->setFocus();
  // The key events carry their text, which is what a line edit inserts. With the field emptied
  // first, a final "7" shows that the minus was dropped and the digit kept. sendEvent does not
  // take ownership, so the events can live on the stack.
  QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
  QApplication::sendEvent(year, &minus);
  QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  QApplication::sendEvent(year, &seven);
  EXPECT_EQ(year->text(), "7");
}

}  // namespace
