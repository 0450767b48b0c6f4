// The date picker for dates that may lie before year 1: the user types a year, chooses the era (BCE or CE),
// picks a month and types a day. The year must lie within the caller's first and last dates (only the year
// is checked), the day within its month; both are checked when OK is pressed.
//
//   continueWhileAlive(showAstroDatePicker(this, TAstroDateTime(TAstroDateTime::minYear, 1, 1), current,
//                                          TAstroDateTime(TAstroDateTime::maxYear, 12, 31)),
//                      this, [](std::optional<TAstroDateTime> date) { if (date) … });
#pragma once

#include <QFuture>
#include <optional>

#include "uikit/widgets/dialog.widget.h"
#include "astro/dates/astro_date.h"

class TTextField;
class TChoiceChip;
class TDropdownButton;

class TAstroDatePickerDialog : public TDialog {
  Q_OBJECT
 public:
  // Dates are wall-clock readings with astronomical years (0 is 1 BCE).
  TAstroDatePickerDialog(TAstroDateTime initialDate, TAstroDateTime firstDate, TAstroDateTime lastDate,
                         QWidget* parent = nullptr);

  // Days in a month; February has 29 in years divisible by 4 but not by 100, or by 400 (0, -4 and -400
  // are leap years, -100 is not).
  static int maxDay(int year, int month);
  // The month's name in the current language.
  static QString monthName(int month);
  // An astronomical year as users read it: "2024", or "500 BCE" for -499.
  static QString displayYear(int astronomicalYear);

  bool isBce() const { return m_isBce; }
  void setBce(bool bce);
  int selectedMonth() const { return m_month; }
  void setMonth(int month);
  // The typed year as an astronomical year (a text that is not a number counts as 1).
  int astronomicalYear() const;
  QString yearRangeHint() const;
  QString dayHelperText() const;
  std::optional<TTranslatable> validateYear(const QString& text) const;
  std::optional<TTranslatable> validateDay(const QString& text) const;
  // OK: validates both fields and closes with the date, or shows the errors and stays open.
  bool confirm();

  TTextField* yearField() const { return m_year; }
  TTextField* dayField() const { return m_day; }
  TChoiceChip* bceChip() const { return m_bceChip; }
  TChoiceChip* ceChip() const { return m_ceChip; }
  TDropdownButton* monthDropdown() const { return m_monthDropdown; }
  QWidget* okButton() const { return m_ok; }
  QWidget* cancelButton() const { return m_cancel; }

 private:
  void refreshDayHelper();

  TAstroDateTime m_first;
  TAstroDateTime m_last;
  bool m_isBce;
  int m_month;
  TTextField* m_year = nullptr;
  TTextField* m_day = nullptr;
  TChoiceChip* m_bceChip = nullptr;
  TChoiceChip* m_ceChip = nullptr;
  TDropdownButton* m_monthDropdown = nullptr;
  QWidget* m_ok = nullptr;
  QWidget* m_cancel = nullptr;
};

// Shows the picker modally over the window of `context`; completes with the chosen date at midnight, or
// with nothing when it is cancelled or dismissed.
QFuture<std::optional<TAstroDateTime>> showAstroDatePicker(QWidget* context, TAstroDateTime firstDate,
                                                          TAstroDateTime initialDate, TAstroDateTime lastDate);
