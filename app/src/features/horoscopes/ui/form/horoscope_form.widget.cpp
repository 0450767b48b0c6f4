/*
 * Builds the scrolling horoscope form over a notifier that holds its state and text controllers.
 * Edits, switches and picked values go to the notifier; its changed signal comes back to
 * applyState, which sets the switches and enables or disables fields, while the texts arrive
 * through the controllers. The fields to check are collected in m_checked in page order, which
 * validate uses to find the topmost failure. The notes field keeps its full text apart from the
 * short preview it shows. The first applyState must come last in the constructor, since it uses
 * the fields without null checks.
 */
#include "features/horoscopes/ui/form/horoscope_form.widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "features/google_places/google_places.h"
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "features/horoscopes/domain/horoscopes.strings.h"
#include "features/horoscopes/ui/form/coordinate_textfield.widget.h"
#include "features/horoscopes/ui/form/notes_input.bottom_sheet.h"
#include "features/horoscopes/ui/form/time_picker.dialog.h"
#include "features/horoscopes/ui/form/timezone_selection.bottom_sheet.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/astro_date_picker.dialog.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_controller_binding.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "astro/dates/date_time.extension.h"
#include "uikit/form/form_validators.h"
#include "core/utils/logger.h"
#include "uikit/form/text_controller.h"

namespace {

const char32_t kFormPersonIcon = 0xe7fd;    // person
const char32_t kFormNotesIcon = 0xe26c;     // notes
const char32_t kFormCalendarIcon = 0xe935;  // calendar_today
const char32_t kFormHelpIcon = 0xe8fd;      // help_outline
const char32_t kFormClockIcon = 0xe8b5;     // schedule
const char32_t kFormSearchIcon = 0xe2db;    // travel_explore
const char32_t kFormGlobeIcon = 0xe80b;     // public
const char32_t kFormCloseIcon = 0xe5cd;     // close
const char32_t kFormCheckIcon = 0xe5ca;     // check
constexpr int kFormMaximumWidth = 640;

// A user action of the form: a failure (a zone the database lacks) becomes a message, never a crash.
void horoscopeFormAction(const std::function<void()>& action) {
  // With the global container present, the message service runs the action and deals with its
  // failure; without it, the failure is caught here and only logged.
  if (hasGlobalContainer()) {
    msgService().tryCall([&] { action(); });
    return;
  }
  try {
    action();
  } catch (...) {
    logger().ui().e(QStringLiteral("Horoscope form: ") + errorText(std::current_exception()));
  }
}

// A titled section of the form; the title shows even without fields.
QWidget* horoscopeFormGroup(TTranslatable title, const QList<QWidget*>& children) {
  // Group and children may come without a parent or with another one: adding them to a layout
  // moves them under the widget that owns it, so the caller has nothing to delete.
  auto* group = new QWidget();
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(12);
  auto* heading = new TText(std::move(title), TText::role(&TTextTheme::titleSmall), TText::primary(), group);
  heading->setContentsMargins(0, 8, 0, 0);
  column->addWidget(heading);
  for (QWidget* child : children) column->addWidget(child);
  return group;
}

// Shared by the date, time and timezone fields. It checks only that some text is there, as those
// texts come from pickers and not from typing.
std::optional<TTranslatable> horoscopeFormRequired(const QString& text) {
  if (text.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
  return std::nullopt;
}

}  // namespace

// ------------------------------------------------------------------------------------------ TNotesTextfield

TNotesTextfield::TNotesTextfield(std::function<void(const QString&)> onChanged, TTextController* controller, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_controller(controller) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_field = new TFormTextField({.label = THoroscopesStrings::notes,
                                .validator = [this](const QString&) {
                                  // Measures the full notes. The text handed in is the shortened
                                  // preview, which would pass however long the notes are.
                                  return TFormValidators::validateNumberOfCharacters(m_fullText, 0, THoroscopeFormLimits::notesMax);
                                },
                                .leadingIcon = TIcon::material(kFormNotesIcon),
                                .onTap = [this] { showNotesInput(); },
                                .readOnly = true},
                               this);
  layout->addWidget(m_field);
  setFocusProxy(m_field);
  // The editor is read-only and would drop typed characters; the filter sees them first and passes
  // them to the sheet.
  field()->editor()->installEventFilter(this);
  if (m_controller) {
    connect(m_controller, &TTextController::textChanged, this, [this](const QString& text) {
      // Skips a text that is already stored, so a controller write does not schedule another
      // preview for the same notes.
      if (text != m_fullText) setFullText(text);
    });
    // A controller filled before this field existed sends no signal for that text, so it is taken
    // over once here.
    if (!m_controller->text().isEmpty()) setFullText(m_controller->text());
  }
}

TTextField* TNotesTextfield::field() const { return m_field->field(); }

// Shortens notes to their first line and to 25 characters, with dots where something was left out.
// Short notes without a line break come back unchanged, and empty notes stay empty without dots.
QString TNotesTextfield::getDisplayText(const QString& notes) {
  if (notes.isEmpty()) return {};
  const qsizetype lineBreak = notes.indexOf(QLatin1Char('\n'));
  if (notes.size() <= 25 && lineBreak < 0) return notes;
  // A break within the first 25 characters cuts there: "Call Anna" followed by a break and "at
  // six" has its break at index 9 and gives "Call Anna...". A break at index 0 leaves only the
  // dots.
  if (lineBreak >= 0 && lineBreak <= 24) return notes.left(lineBreak) + QStringLiteral("...");
  // Reached by notes that are longer than 25 characters or whose first break comes at index 25 or
  // later; 30 characters without a break give the first 25 and the dots.
  return notes.left(25) + QStringLiteral("...");
}

void TNotesTextfield::setFullText(const QString& text) {
  m_fullText = text;
  // The full text is stored at once, but the preview is written from the event loop. Code that
  // needs the notes must read m_fullText, as the field may still show the former preview. The
  // preview is captured by value, so two quick changes are written in their order.
  const QString preview = getDisplayText(text);
  QPointer<TNotesTextfield> self(this);
  QTimer::singleShot(0, this, [self, preview] {
    if (self && self->field()->text() != preview) self->field()->setText(preview);
  });
}

bool TNotesTextfield::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field()->editor() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    // Shortcuts with Ctrl, Alt or Meta stay with the field. Keys such as Tab, Backspace and Enter
    // have no printable text, so they fall through as well.
    const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && !typed.isEmpty() && typed.at(0).isPrint()) {
      // Keys that come before the sheet has the focus go on where the first one went; a sheet on its way out
      // takes none.
      const TModalRoute* route = m_sheet ? TModalRoute::of(m_sheet) : nullptr;
      // An existing sheet is not enough: while it is closing its route is already closed, and a
      // key typed then opens a new sheet instead of going into the old one.
      const bool sheetOpen = route && !route->isClosed();
      // Space opens the sheet as a tap does, as on the other fields that open a picker: the field handles it.
      if (!sheetOpen && key->key() == Qt::Key_Space) return QWidget::eventFilter(watched, event);
      // The first layer is the sheet's own text widget, the second its editor. The character goes
      // in at the cursor, which for a sheet opened by typing stands behind the first character.
      if (sheetOpen) m_sheet->textArea()->textArea()->insertPlainText(typed);
      else showNotesInput(typed);
      // Marks the key as used, so the read-only field does not handle it a second time.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TNotesTextfield::showNotesInput(const QString& typed) {
  QPointer<TNotesTextfield> self(this);
  // The sheet starts with the stored notes plus the typed character: notes "abc" and a typed "d"
  // open with "abcd". The character reaches the stored notes only if the sheet hands its text
  // back.
  TBottomSheet::show(this, [self, notes = m_fullText + typed, typed] {
    auto* sheet = new TNotesInputBottomSheet(notes, [self](const QString& text) {
      if (!self) return;
      // Writing the controller already updates m_fullText through the connection above. The next
      // line repeats it for a field without a controller, and the callback comes last, when field
      // and controller agree.
      if (self->m_controller) self->m_controller->setText(text);
      self->setFullText(text);
      if (self->m_onChanged) self->m_onChanged(text);
    });
    // After a typed key the cursor must stand behind it, or the following keys would land in front
    // of the existing notes.
    if (!typed.isEmpty()) sheet->textArea()->textArea()->moveCursor(QTextCursor::End);
    // Remembered so that eventFilter can send further keys to this sheet.
    if (self) self->m_sheet = sheet;
    return new TBottomSheet(THoroscopesStrings::notes, sheet, TIcon::material(kFormNotesIcon).build());
  });
}

// ------------------------------------------------------------------------------------------- THoroscopeForm

THoroscopeForm::THoroscopeForm(std::optional<THoroscope> horoscope, std::function<void()> onCancel,
                               std::function<void()> onSubmit, std::optional<THoroscopeType> type,
                               Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_form(&providedOr(dependencies.form, horoscopeFormProvider)),
      m_timezones(dependencies.timezones),
      m_type(type.value_or(horoscope ? horoscope->horoscopeType() : THoroscopeType(THoroscopeType::natal))) {
  // The callbacks below capture this plain pointer, so the notifier must live at least as long as
  // the form's widgets.
  HoroscopeFormNotifier* form = m_form;
  // Used for the first values only. Callbacks that need the present state ask the notifier again
  // when they run.
  const THoroscopeFormState& s = form->state();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(m_scroll);

  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("horoscopeFormPage"));
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(16, 8, 16, 24);
  auto* body = new QWidget(page);
  body->setMaximumWidth(kFormMaximumWidth);
  // The body takes the width up to its maximum and the two stretches share the rest: in a view
  // 1000 wide, 968 remain inside the margins, the body gets 640 and each side about 164.
  centre->addStretch();
  centre->addWidget(body, 1);
  centre->addStretch();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  // Builds a field, binds it to its controller and adds it to m_checked, so the order of the calls
  // is the order of checking. An empty onEdit makes the field read-only, as for date, time and
  // timezone, whose texts are set by their pickers.
  const auto textField = [&](TTranslatable label, char32_t icon, TTextController& controller,
                             std::function<void(const QString&)> onEdit, TTextField::Validator validator,
                             std::function<void()> onTap = {}) {
    auto* field = new TFormTextField({.label = std::move(label),
                                      .validator = std::move(validator),
                                      .leadingIcon = TIcon::material(icon),
                                      .onTap = std::move(onTap),
                                      .readOnly = bool(!onEdit)},
                                     body);
    bindTextController(field->field(), &controller);
    // textEdited is sent for typing only and not for setText, so a text the notifier writes does
    // not return to it as a user's edit.
    if (onEdit) connect(field->field()->lineEdit(), &QLineEdit::textEdited, this, std::move(onEdit));
    m_checked << field->field();
    return field;
  };

  // Description
  QList<QWidget*> description;
  // Types other than natal and event get no name or notes; those members stay null and the section
  // shows only its title.
  if (m_type == THoroscopeType::natal || m_type == THoroscopeType::event) {
    m_name = textField(THoroscopesStrings::name, kFormPersonIcon, form->nameController(),
                       [form](const QString& t) { form->nameChanged(t); }, [this](const QString& text) -> std::optional<TTranslatable> {
                         std::optional<TTranslatable> message;
                         if (text.isEmpty()) message = TTranslatable(TValidatorStrings::field_required);
                         else message = TFormValidators::validateNumberOfCharacters(text, 1, THoroscopeFormLimits::nameMax);
                         // The check has a side effect: on failure it asks the notifier for the
                         // name's focus, even when validate was called without reveal.
                         if (message) m_form->nameFocus();
                         return message;
                       });
    description << m_name;
  }
  if (m_type == THoroscopeType::natal) {
    m_lastName = textField(THoroscopesStrings::last_name, kFormPersonIcon, form->lastNameController(),
                           [form](const QString& t) { form->lastNameChanged(t); },
                           [](const QString& text) { return TFormValidators::validateNumberOfCharacters(text, 0, THoroscopeFormLimits::lastNameMax); });
    description << m_lastName;
  }
  if (m_type == THoroscopeType::natal || m_type == THoroscopeType::event) {
    m_notes = new TNotesTextfield([form](const QString& t) { form->notesChanged(t); }, &form->notesController(), body);
    // The notes field is built without the helper above, so it has to join m_checked by hand, here
    // between last name and date.
    m_checked << m_notes->field();
    description << m_notes;
  }
  column->addWidget(horoscopeFormGroup(THoroscopesStrings::description, description));

  // Date and time
  m_date = textField(THoroscopesStrings::date, kFormCalendarIcon, form->dateController(), {}, horoscopeFormRequired,
                     [this] { showDatePicker(); });
  m_timeUnknown = new TFormSwitch(THoroscopesStrings::time_unknown,
                                  [form](bool on) { form->timeUnknownChanged(on, TLocalization::current()); },
                                  s.timeUnknown, TIcon::material(kFormHelpIcon), body);
  m_time = textField(THoroscopesStrings::time, kFormClockIcon, form->timeController(), {}, horoscopeFormRequired,
                     [this] { showTimePicker(); });
  column->addWidget(horoscopeFormGroup(THoroscopesStrings::date_time, {m_date, m_timeUnknown, m_time}));

  // Location
  m_locationUnknown = new TFormSwitch(THoroscopesStrings::location_unknown,
                                      [form](bool on) { horoscopeFormAction([&] { form->locationUnknownChanged(on); }); },
                                      s.locationUnknown, TIcon::material(kFormHelpIcon), body);
  m_automaticSearch = new TFormSwitch(THoroscopesStrings::online_location_search,
                                      [form](bool on) { form->automaticLocationSearchChanged(on); },
                                      s.automaticLocationSearch, TIcon::material(kFormSearchIcon), body);
  m_location = new TLocationTextfield({.label = THoroscopesStrings::location,
                                       .maxLength = THoroscopeFormLimits::locationMax,
                                       .onChanged = [form](const QString& t) { form->locationChanged(t); },
                                       .enabled = !s.locationUnknown,
                                       .automaticSearch = s.automaticLocationSearch,
                                       .onPlace =
                                           [form](const TPlaceDetails& place) {
                                             // Text, coordinates and zone of a place go over in
                                             // one call, so they change together. The wrapper is
                                             // there because the place may name a zone that cannot
                                             // be used.
                                             horoscopeFormAction([&] {
                                               form->pickPlace(place.text, place.latitude, place.longitude,
                                                               place.timezone);
                                             });
                                           },
                                       .controller = &form->locationController(),
                                       .isRequired = [form] { return !form->state().locationUnknown; },
                                       .placeError = [form]() -> std::optional<TTranslatable> {
                                         // Read at each check, as the need to pick a place changes
                                         // while the form is open.
                                         if (!form->state().needsPlacePick()) return std::nullopt;
                                         return TTranslatable(THoroscopesStrings::pick_place_or_enter_coordinates);
                                       },
                                       // The coordinates open for entry, as the note under the field asks.
                                       .onSearchUnavailable = [form] { form->automaticLocationSearchChanged(false); },
                                       .scrollArea = m_scroll,
                                       .places = dependencies.places},
                                      body);
  m_checked << m_location->field();
  // Coordinates can be entered only when the location is known and the online search is off.
  // applyState uses the same condition, and the two must stay alike or the fields would change
  // state right after they are built.
  const bool coordinatesEnabled = !s.locationUnknown && !s.automaticLocationSearch;
  m_latitude = new TLatitudeTextfield([form](double v) { horoscopeFormAction([&] { form->latitudeChanged(v); }); },
                                      &form->latitudeController(), coordinatesEnabled, body);
  m_longitude = new TLongitudeTextfield([form](double v) { horoscopeFormAction([&] { form->longitudeChanged(v); }); },
                                        &form->longitudeController(), coordinatesEnabled, body);
  m_checked << m_latitude->field() << m_longitude->field();
  m_timezone = textField(THoroscopesStrings::timezone, kFormGlobeIcon, form->timezoneController(), {},
                         [form](const QString& text) -> std::optional<TTranslatable> {
                           // Comes before the check for empty text, so a zone that was not
                           // recognised is named in the message and the user learns why a choice
                           // is needed.
                           const QString& unknown = form->state().unknownTimezone;
                           if (!unknown.isEmpty()) {
                             return TTranslatable(THoroscopesStrings::timezone_unknown).applyArgs({{QStringLiteral("zone"), unknown}});
                           }
                           return horoscopeFormRequired(text);
                         },
                         [this] { showTimezoneSelection(); });
  column->addWidget(horoscopeFormGroup(THoroscopesStrings::location,
                                       {m_locationUnknown, m_automaticSearch, m_location, m_latitude, m_longitude, m_timezone}));

  // Buttons
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 24, 0, 0);
  auto* cancel = new TButton(TGeneralStrings::cancel, {.variant = TButton::Variant::outlined, .icon = TIcon::material(kFormCloseIcon)}, body);
  // Within this form a given horoscope decides only this label and, where no type is passed, the
  // form's type. The field contents come from the notifier's controllers, which must be filled
  // separately.
  auto* confirm = new TButton(horoscope ? TTranslatable(TGeneralStrings::save) : TTranslatable(TGeneralStrings::create),
                              {.variant = TButton::Variant::filled, .icon = TIcon::material(kFormCheckIcon)}, body);
  connect(cancel, &TButton::clicked, this, [onCancel] { if (onCancel) onCancel(); });
  // The button only calls onSubmit. It does not run validate itself, so checking before saving is
  // left to the callback.
  connect(confirm, &TButton::clicked, this, [onSubmit] { if (onSubmit) onSubmit(); });
  m_cancel = cancel;
  m_confirm = confirm;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(confirm);
  buttons->addStretch();
  column->addLayout(buttons);
  column->addStretch();

  // The scroll area takes ownership of the page. It is handed over after its layout is complete,
  // as QScrollArea expects.
  m_scroll->setWidget(page);
  TWidgetTheme::watch(this, [this, page] {
    const TThemeData& theme = TWidgetTheme::theme(this);
    // The selector names the page's object, so the background does not spread to the widgets
    // inside it.
    page->setStyleSheet(QStringLiteral("#horoscopeFormPage { background: %1; }").arg(TWidgetTheme::css(theme.colorScheme.surface)));
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(TWidgetTheme::css(theme.colorScheme.surface)) +
                            TWidgetTheme::scrollBarStyleSheet(theme));
  });

  // The name field's focus is the one a failed name check may ask for; any other field keeps its own.
  QList<QWidget*> focusWidgets;
  for (TTextField* field : m_checked) focusWidgets << field->editor();
  m_form->setFocusWidgets(focusWidgets);

  connect(m_form, &TNotifierBase::changed, this, [this] { applyState(); });
  // Date and time are shown as formatted texts, so a new language needs them written again; the
  // stored values do not change.
  connect(&TLocalization::instance(), &TLocalization::localeChanged, this,
          [this](const QLocale& locale) { m_form->showDateAndTime(locale); });
  applyState();
}

// Null for types without a name, as is the last name for types other than natal; the date, time
// and timezone fields exist for every type.
TTextField* THoroscopeForm::nameField() const { return m_name ? m_name->field() : nullptr; }
TTextField* THoroscopeForm::lastNameField() const { return m_lastName ? m_lastName->field() : nullptr; }
TTextField* THoroscopeForm::dateField() const { return m_date->field(); }
TTextField* THoroscopeForm::timeField() const { return m_time->field(); }
TTextField* THoroscopeForm::timezoneField() const { return m_timezone->field(); }

// Checks all fields and returns whether they passed; with reveal it also scrolls to the topmost
// failure and focuses it. A call made while a check is running returns true without checking, so
// that answer says nothing about the form, and the outer call gives the real result.
bool THoroscopeForm::validate(bool reveal) {
  if (m_validating) return true;
  m_validating = true;
  TTextField* firstInvalid = nullptr;
  for (TTextField* field : m_checked) {
    // The field is validated before firstInvalid is looked at. With the operands swapped, fields
    // after the first failure would be skipped and show no message.
    if (field && !field->validate() && !firstInvalid) firstInvalid = field;
  }
  m_validating = false;
  if (firstInvalid && reveal) {
    // Its label and message too, not only the line under the cursor.
    m_scroll->ensureWidgetVisible(firstInvalid, 0, 48);
    // Focus moves only after scrolling, and to the editor inside the field, which is what takes
    // the keys.
    firstInvalid->editor()->setFocus(Qt::OtherFocusReason);
  }
  return !firstInvalid;
}

void THoroscopeForm::focusFirstField() {
  if (!m_checked.isEmpty() && m_checked.first()) m_checked.first()->editor()->setFocus(Qt::OtherFocusReason);
}

// Brings switches and enabled states in line with the notifier. It writes no texts itself, apart
// from the coordinate fields, which fall back to zero when they are disabled while empty.
void THoroscopeForm::applyState() {
  const THoroscopeFormState& s = m_form->state();
  m_timeUnknown->setValue(s.timeUnknown);
  m_locationUnknown->setValue(s.locationUnknown);
  m_automaticSearch->setValue(s.automaticLocationSearch);
  m_automaticSearch->setEnabled(!s.locationUnknown);
  m_time->field()->setEnabled(!s.timeUnknown);
  m_location->setEnabledFlag(!s.locationUnknown);
  m_location->setAutomaticSearch(s.automaticLocationSearch);
  // With the location known and the search off, coordinates and timezone open for entry. With the
  // search on they are closed, because a picked place supplies all three; with the location
  // unknown they are closed as well.
  const bool manual = !s.locationUnknown && !s.automaticLocationSearch;
  m_latitude->setEnabledFlag(manual);
  m_longitude->setEnabledFlag(manual);
  m_timezone->field()->setEnabled(manual);
  if (s.autovalidateMode == TAutovalidateMode::always) {
    // After the texts of this change have reached the fields.
    QPointer<THoroscopeForm> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->validate();
    });
  }
}

void THoroscopeForm::showDatePicker() {
  continueWhileAlive(showAstroDatePicker(this, horoscopesMinDate, m_form->state().date, horoscopesMaxDate), this,
                     [this](const std::optional<TAstroDateTime>& date) {
                       if (!date) return;
                       // The text goes into the controller before the state changes, so a check
                       // set off by that change already finds it. The time picker keeps the same
                       // order.
                       m_form->dateController().setText(TDateTimeExtension::toDateStringByLocale(*date, TLocalization::current()));
                       m_form->dateChanged(*date);
                     });
}

void THoroscopeForm::showTimePicker() {
  // The state is asked here too, so a call that does not come from a tap on the field cannot set a
  // time marked as unknown.
  if (m_form->state().timeUnknown) return;
  continueWhileAlive(showHoroscopeTimePicker(this, m_form->state().time), this, [this](const std::optional<QTime>& time) {
    if (!time) return;
    m_form->timeController().setText(TTimeTextfieldExtension::toTimeStringByLocalization(*time, TLocalization::current()));
    m_form->timeChanged(*time);
  });
}

void THoroscopeForm::showTimezoneSelection() {
  const THoroscopeFormState& s = m_form->state();
  // The reverse of the condition under which applyState enables the timezone field; the two must
  // change together.
  if (s.locationUnknown || s.automaticLocationSearch) return;
  // The sheet's callback holds a guarded pointer, so a choice made after the notifier is gone is
  // dropped.
  QPointer<HoroscopeFormNotifier> form(m_form);
  // An empty zone in the state means none chosen and is passed as no value, not as a zone with an
  // empty name.
  const std::optional<QString> current = s.timezone.isEmpty() ? std::nullopt : std::optional<QString>(s.timezone);
  TTimezoneSelectionBottomSheet::show(this, current, [form](const QString& zone) {
    if (form) horoscopeFormAction([&] { form->timezoneChanged(zone); });
  }, m_timezones);
}
