// The one form in which a horoscope is entered or changed: the fields its kind needs in three titled
// groups (description, date and time, location), each wired to the form state holder, and Cancel with
// Create or Save. The page validates it on submit.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/horoscopes/data/horoscope.model.h"

class GooglePlacesNotifier;
class HoroscopeFormNotifier;
class QScrollArea;
class TCoordinateTextfield;
class TFormSwitch;
class TFormTextField;
class TNotesInputBottomSheet;
class TLocationTextfield;
class TTextController;
class TTextField;
class TimezoneSelectionNotifier;

// The notes field: a one-line preview of the notes; a tap opens the notes sheet.
class TNotesTextfield : public QWidget {
  Q_OBJECT
 public:
  TNotesTextfield(std::function<void(const QString&)> onChanged, TTextController* controller, QWidget* parent = nullptr);

  // No text: empty; up to 25 characters on one line: whole; else cut before the first line break (when it
  // comes within the first 25) or after 25 characters, with "...".
  static QString getDisplayText(const QString& notes);
  const QString& fullText() const { return m_fullText; }
  TTextField* field() const;
  // The notes sheet; text typed into the focused field goes on at the end of the notes there.
  void showNotesInput(const QString& typed = {});

 protected:
  // The field shows a preview: typing in it opens the sheet with the keys typed.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setFullText(const QString& text);

  std::function<void(const QString&)> m_onChanged;
  QPointer<TTextController> m_controller;
  QString m_fullText;
  TFormTextField* m_field;
  QPointer<TNotesInputBottomSheet> m_sheet;
};

struct THoroscopeFormDependencies {
  HoroscopeFormNotifier* form = nullptr;  // the global ones when absent
  GooglePlacesNotifier* places = nullptr;
  TimezoneSelectionNotifier* timezones = nullptr;
};

class THoroscopeForm : public QWidget {
  Q_OBJECT
 public:
  using Dependencies = THoroscopeFormDependencies;

  THoroscopeForm(std::optional<THoroscope> horoscope, std::function<void()> onCancel, std::function<void()> onSubmit,
                 std::optional<THoroscopeType> type = std::nullopt, Dependencies dependencies = {},
                 QWidget* parent = nullptr);

  // Checks every field (each shows its message); true when all pass. On a save, `reveal` scrolls the first
  // field that fails into view and gives it the focus.
  bool validate(bool reveal = false);
  void focusFirstField();

  TTextField* nameField() const;
  TTextField* lastNameField() const;
  TNotesTextfield* notesField() const { return m_notes; }
  TTextField* dateField() const;
  TTextField* timeField() const;
  TTextField* timezoneField() const;
  TFormSwitch* timeUnknownSwitch() const { return m_timeUnknown; }
  TFormSwitch* locationUnknownSwitch() const { return m_locationUnknown; }
  TFormSwitch* automaticSearchSwitch() const { return m_automaticSearch; }
  TLocationTextfield* locationField() const { return m_location; }
  TCoordinateTextfield* latitudeField() const { return m_latitude; }
  TCoordinateTextfield* longitudeField() const { return m_longitude; }
  QWidget* confirmButton() const { return m_confirm; }
  QWidget* cancelButton() const { return m_cancel; }
  QScrollArea* scrollArea() const { return m_scroll; }

  void showDatePicker();
  void showTimePicker();
  void showTimezoneSelection();

 private:
  void applyState();

  HoroscopeFormNotifier* m_form;
  TimezoneSelectionNotifier* m_timezones;
  THoroscopeType m_type;
  QScrollArea* m_scroll = nullptr;
  TFormTextField* m_name = nullptr;
  TFormTextField* m_lastName = nullptr;
  TNotesTextfield* m_notes = nullptr;
  TFormTextField* m_date = nullptr;
  TFormSwitch* m_timeUnknown = nullptr;
  TFormTextField* m_time = nullptr;
  TFormSwitch* m_locationUnknown = nullptr;
  TFormSwitch* m_automaticSearch = nullptr;
  TLocationTextfield* m_location = nullptr;
  TCoordinateTextfield* m_latitude = nullptr;
  TCoordinateTextfield* m_longitude = nullptr;
  TFormTextField* m_timezone = nullptr;
  QWidget* m_confirm = nullptr;
  QWidget* m_cancel = nullptr;
  QList<TTextField*> m_checked;
  bool m_validating = false;
};
