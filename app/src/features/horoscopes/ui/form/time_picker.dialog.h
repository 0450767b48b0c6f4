// The time-of-day picker of the horoscope form: hours 0-23 and minutes 0-59, whatever the locale.
#pragma once

#include <QFuture>
#include <QTime>
#include <optional>

#include "uikit/widgets/ok_cancel.dialog.h"

class TTextField;

class THoroscopeTimePickerDialog : public TOkCancelDialog {
  Q_OBJECT
 public:
  explicit THoroscopeTimePickerDialog(QTime initial, QWidget* parent = nullptr);

  // Validates both fields and closes with the time, or shows the errors and stays open.
  bool confirm();
  TTextField* hourField() const { return m_hour; }
  TTextField* minuteField() const { return m_minute; }

 private:
  TTextField* m_hour = nullptr;
  TTextField* m_minute = nullptr;
};

// Completes with the chosen time, or nothing when cancelled or dismissed.
QFuture<std::optional<QTime>> showHoroscopeTimePicker(QWidget* context, QTime initial);
