// The horoscope form as a user meets it: the fields of each kind, their checks and messages in English and
// German, the switches that enable fields, the notes preview and sheet, the coordinate fields and their
// sheet, and the time-zone sheet.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QKeyEvent>
#include <QScrollBar>

#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "features/horoscopes/ui/form/coordinate_textfield.widget.h"
#include "features/horoscopes/ui/form/dms_input.bottom_sheet.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/form/notes_input.bottom_sheet.h"
#include "features/horoscopes/ui/form/timezone_selection.bottom_sheet.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "features/google_places/domain/google_places.notifier.h"
#include "features/google_places/ui/location_textfield.widget.h"
#include "horoscopes_fixture.h"
#include "support/test_support.h"
#include "core/utils/async.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/choice_chip.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/form/text_controller.h"

namespace {

// Installs the global design once per process and returns at once on later calls, so the fixture
// and the plain TEST cases can each call it and still run alone or in any order.
void formDesign() {
  if (hasDesign()) return;
  auto d = std::make_shared<TDesign>();
  setGlobalDesign(d);
  d->initialize();
}

// Place search finds nothing: the typed place stays unpicked. (Once the search's pause has passed it runs, so
// the fixture must answer it.)
class TNoPlaces : public TPlacesRepository {
 public:
  TNoPlaces() : TPlacesRepository(nullptr) {}
  // An empty but successful answer, already finished when it is returned. A search that fails is a
  // different case, covered by TUnreachablePlaces below.
  QFuture<QList<TPlaceSuggestion>> getSuggestion(const QString&) override { return readyFuture(QList<TPlaceSuggestion>{}); }
};

// One notifier set and one window per test. The form widgets are handed pointers to these
// notifiers, so a test changes state through `form` and reads the outcome off the widget, or edits
// the widget and reads `form.state()`.
struct TFormFixture : ::testing::Test {
  void SetUp() override {
    formDesign();
    // The language is process-wide state and most expected strings here are English, so each test
    // starts from it.
    TLocalization::setCurrent(QLocale(QLocale::English));
    window = std::make_unique<QWidget>();
    window->resize(900, 1400);
  }
  // Also runs after a failed ASSERT has cut a test short, so a test that switched to German cannot
  // leak it into the next one.
  void TearDown() override { TLocalization::setCurrent(QLocale(QLocale::English)); }

  // Puts the shared notifier into edit or create mode, builds a form over it and fills in the
  // texts. A second call in the same test resets that same notifier, so finish the checks on an
  // earlier form first. The window is the parent of the returned widget; a test may delete the
  // widget sooner.
  THoroscopeForm* show(std::optional<THoroscope> horoscope, std::optional<THoroscopeType> type = std::nullopt) {
    if (horoscope) form.initEdit(*horoscope);
    else form.initHoroscope();
    auto* widget = new THoroscopeForm(horoscope, {}, {}, type, {.form = &form, .places = &places, .timezones = &zones}, window.get());
    widget->resize(window->size());
    window->show();
    // The texts are written in the language current at this moment, so a test has to choose its
    // language before it calls show().
    form.setValues(TLocalization::current());
    drainEvents();
    return widget;
  }
  // Turns "no error" into an empty string, so a passing field can be compared like a failing one.
  static QString error(TTextField* field) { return field->errorText().value_or(QString()); }

  std::unique_ptr<QWidget> window;
  HoroscopeFormNotifier form;
  GooglePlacesNotifier places{std::make_shared<TNoPlaces>(), nullptr};
  // A short fixed list in place of the machine's own zones keeps the tests independent of the
  // system they run on.
  TimezoneSelectionNotifier zones{[] { return QList<QByteArray>{"Europe/Berlin", "Africa/Abidjan", "Asia/Tokyo"}; }};
};

// The button follows from whether a horoscope is passed: none gives "Create", an existing one
// gives "Save". The type argument is needed for the new form alone, since an existing horoscope
// carries its own type.
TEST_F(TFormFixture, EachKindShowsItsFieldsAndTheConfirmButtonSaysWhatHappens) {
  THoroscopeForm* natal = show(std::nullopt, THoroscopeType::natal);
  EXPECT_TRUE(natal->nameField() && natal->lastNameField() && natal->notesField());
  EXPECT_EQ(static_cast<TButton*>(natal->confirmButton())->labelText(), QStringLiteral("Create"));
  THoroscope event(THoroscopeInit{.horoscopeType = THoroscopeType::event, .name = QStringLiteral("Eclipse"),
                                  .timeStamp = TAstroDateTime(2024, 4, 8, 18, 0), .timezone = QStringLiteral("Etc/UTC")});
  THoroscopeForm* eventForm = show(event);
  EXPECT_TRUE(eventForm->nameField() && eventForm->notesField());
  // A field that a kind does not have is a null pointer, so code that uses these getters must know
  // the kind or check first.
  EXPECT_EQ(eventForm->lastNameField(), nullptr);
  EXPECT_EQ(static_cast<TButton*>(eventForm->confirmButton())->labelText(), QStringLiteral("Save"));
  THoroscopeForm* transit = show(THoroscope(THoroscopeInit{.horoscopeType = THoroscopeType::transit, .name = QStringLiteral("T"),
                                                           .timeStamp = TAstroDateTime(2024, 4, 8), .timezone = QStringLiteral("Etc/UTC")}));
  EXPECT_EQ(transit->nameField(), nullptr);
  EXPECT_EQ(transit->notesField(), nullptr);
  EXPECT_NE(transit->dateField(), nullptr);
}

TEST_F(TFormFixture, ChecksSayWhatIsWrongInBothLanguages) {
  // The limit is tested on both sides: 65 characters fail and 64 pass. An empty message means that
  // the field must show no error.
  const struct {
    const char* language;
    QString name;
    const char* message;
  } cases[] = {
      {"en", QString(), "Field is required"},
      {"de", QString(), "Feld ist erforderlich"},
      {"en", QString(65, QLatin1Char('a')), "Field must be at most 64 characters long"},
      {"de", QString(65, QLatin1Char('a')), "Feld darf höchstens 64 Zeichen lang sein"},
      {"en", QString(64, QLatin1Char('a')), ""},
  };
  for (const auto& c : cases) {
    TLocalization::setCurrent(QLocale(QString::fromLatin1(c.language)));
    // Built anew for each case, after the language is set, so labels and messages belong to that
    // language.
    THoroscopeForm* widget = show(std::nullopt);
    widget->nameField()->setText(c.name);
    widget->validate();
    EXPECT_EQ(error(widget->nameField()), QString::fromUtf8(c.message)) << c.language << " " << c.name.size();
    // Removed before the next round, so that one form at a time works on the shared notifier.
    delete widget;
  }
  TLocalization::setCurrent(QLocale(QLocale::English));
  THoroscopeForm* widget = show(std::nullopt);
  widget->lastNameField()->setText(QString(65, QLatin1Char('b')));
  // The empty name and the missing place fail the form as well, so the false result alone says
  // little; the messages checked next tie the failure to each field.
  EXPECT_FALSE(widget->validate());
  EXPECT_EQ(error(widget->lastNameField()), QStringLiteral("Field must be at most 64 characters long"));
  // The place is required while it is known.
  EXPECT_EQ(error(widget->locationField()->field()), QStringLiteral("Field is required"));
  form.locationUnknownChanged(true);
  drainEvents();
  // The result is ignored because the empty name and the overlong last name still fail the form;
  // the place's own message is what counts.
  widget->validate();
  EXPECT_EQ(error(widget->locationField()->field()), QString());
}

// The steps build on each other in one form: each switch is changed on top of the state the
// previous step left.
TEST_F(TFormFixture, SwitchesEnableTheFieldsTheyGovern) {
  THoroscopeForm* widget = show(std::nullopt);
  // Online search on: only the coordinates and the zone are closed.
  EXPECT_TRUE(widget->locationField()->field()->isEnabled());
  EXPECT_FALSE(widget->latitudeField()->field()->isEnabled());
  EXPECT_FALSE(widget->timezoneField()->isEnabled());
  form.automaticLocationSearchChanged(false);
  // Fields are compared after the pending events have run, so that the change in the notifier has
  // reached the widgets.
  drainEvents();
  EXPECT_TRUE(widget->latitudeField()->field()->isEnabled());
  EXPECT_TRUE(widget->timezoneField()->isEnabled());
  // Place unknown closes everything of the place and shows 0/0.
  form.locationUnknownChanged(true);
  // The online search is still off from the step above, which had opened the coordinates and the
  // zone. That they close now shows that an unknown place outranks that switch.
  drainEvents();
  EXPECT_FALSE(widget->automaticSearchSwitch()->isEnabled());
  EXPECT_FALSE(widget->locationField()->field()->isEnabled());
  EXPECT_FALSE(widget->longitudeField()->field()->isEnabled());
  EXPECT_FALSE(widget->timezoneField()->isEnabled());
  // Zero counts as the positive side, hence N and E.
  EXPECT_EQ(widget->latitudeField()->field()->text(), QStringLiteral("00° 00' 00\" N"));
  EXPECT_EQ(widget->longitudeField()->field()->text(), QStringLiteral("00° 00' 00\" E"));
  // Time unknown: 12:00 in a closed field.
  form.timeUnknownChanged(true, QLocale(QLocale::German));
  drainEvents();
  EXPECT_FALSE(widget->timeField()->isEnabled());
  // The locale passed to timeUnknownChanged() formats the text: German gives the 24-hour form even
  // though the current language is English.
  EXPECT_EQ(widget->timeField()->text(), QStringLiteral("12:00"));
}

TEST_F(TFormFixture, AnUnknownStoredZoneIsShownOnTheZoneField) {
  THoroscopeForm* widget = show(makeHoroscope(QStringLiteral("Ada"), TAstroDateTime(1990, 6, 15, 9, 0), QStringLiteral("Mars/Olympus_Mons")));
  drainEvents();
  EXPECT_FALSE(widget->validate());
  // The zone is normally closed while the online search is on; here it has to be open, or the user
  // could not follow the message and choose another.
  EXPECT_TRUE(widget->timezoneField()->isEnabled());
  EXPECT_EQ(error(widget->timezoneField()), QStringLiteral("Unknown time zone Mars/Olympus_Mons, please choose one"));
  form.timezoneChanged(QStringLiteral("Europe/Berlin"));
  drainEvents();
  // The new choice clears the message by itself: validate() is not called again before this check.
  EXPECT_EQ(error(widget->timezoneField()), QString());
}

TEST_F(TFormFixture, APlaceTypedButNotPickedIsAnErrorInBothLanguages) {
  for (const auto& [language, message] :
       {std::pair{"en", "Pick a place from the list or enter coordinates"},
        std::pair{"de", "Wähle einen Ort aus der Liste oder gib Koordinaten ein"}}) {
    TLocalization::setCurrent(QLocale(QString::fromLatin1(language)));
    THoroscopeForm* widget = show(std::nullopt);
    TTextField* place = widget->locationField()->field();
    place->setText(QStringLiteral("Berlin"));
    // QLineEdit sends textEdited for a user's edits but not for setText(), so the signal is
    // emitted by hand to make the text count as typed.
    emit place->lineEdit()->textEdited(QStringLiteral("Berlin"));
    EXPECT_FALSE(widget->validate());
    EXPECT_EQ(error(place), QString::fromUtf8(message)) << language;
    // A pick clears it.
    form.pickPlace(QStringLiteral("Berlin, Germany"), 52.52, 13.405, QStringLiteral("Europe/Berlin"));
    drainEvents();
    // The empty name still fails the form, so the result is not looked at, just the message on the
    // place.
    widget->validate();
    EXPECT_EQ(error(place), QString()) << language;
    delete widget;
  }
}

// The place service cannot be reached.
class TUnreachablePlaces : public TPlacesRepository {
 public:
  TUnreachablePlaces() : TPlacesRepository(nullptr) {}
  QFuture<QList<TPlaceSuggestion>> getSuggestion(const QString&) override {
    // The error travels inside the future and is not thrown by the call itself, so the notifier
    // meets it as a search that ended badly.
    return failedFuture<QList<TPlaceSuggestion>>(std::make_exception_ptr(std::runtime_error("Connection refused")));
  }
};

TEST_F(TFormFixture, AFailedPlaceSearchSaysSoInTheFieldAndOpensTheCoordinates) {
  // This test needs its own places notifier, so it builds the form itself and repeats the steps of
  // show() in the same order: init, widget, setValues.
  GooglePlacesNotifier unreachable(std::make_shared<TUnreachablePlaces>(), nullptr);
  for (const auto& [language, note] : {std::pair{"en", "Place search is not available; enter coordinates"},
                                       std::pair{"de", "Die Ortssuche ist nicht verfügbar; gib Koordinaten ein"}}) {
    TLocalization::setCurrent(QLocale(QString::fromLatin1(language)));
    form.initHoroscope();
    auto* widget = new THoroscopeForm(std::nullopt, {}, {}, std::nullopt,
                                      {.form = &form, .places = &unreachable, .timezones = &zones}, window.get());
    form.setValues(TLocalization::current());
    TTextField* place = widget->locationField()->field();
    place->setText(QStringLiteral("Ber"));
    emit place->lineEdit()->textEdited(QStringLiteral("Ber"));
    // The search starts after a pause in typing, so draining the events once would be too early;
    // the test waits for the state to change.
    ASSERT_TRUE(waitUntil([&] { return unreachable.state().unavailable; }));
    drainEvents();
    EXPECT_EQ(widget->locationField()->unavailableNote(), QString::fromUtf8(note)) << language;
    // The failure switches the online search off in the form's state, not just in the display, and
    // that is what opens the coordinate fields.
    EXPECT_FALSE(form.state().automaticLocationSearch) << "the coordinates open for entry";
    EXPECT_TRUE(widget->latitudeField()->field()->isEnabled());
    // Turning the search on again drops the note until a search fails anew.
    form.automaticLocationSearchChanged(true);
    drainEvents();
    EXPECT_EQ(widget->locationField()->unavailableNote(), QString());
    delete widget;
  }
}

// Finds two places for any text.
class TTwoPlaces : public TPlacesRepository {
 public:
  TTwoPlaces() : TPlacesRepository(nullptr) {}
  QFuture<QList<TPlaceSuggestion>> getSuggestion(const QString&) override {
    return readyFuture(QList<TPlaceSuggestion>{{QStringLiteral("Berlin, Germany"), QStringLiteral("b1")},
                                               {QStringLiteral("Berlin, NH, USA"), QStringLiteral("b2")}});
  }
  // The details repeat the text of the suggestion, so the text that ends up in the field tells
  // which row was picked. The coordinates are the same for both rows.
  QFuture<TPlaceDetails> getDetails(const TPlaceSuggestion& s) override { return readyFuture(TPlaceDetails{s.text, 44.5, -71.2}); }
};

TEST_F(TFormFixture, APlaceIsChosenByKeyboard) {
  GooglePlacesNotifier twoPlaces(std::make_shared<TTwoPlaces>(),
                                 std::make_shared<TErrorService>(std::make_shared<TMessageRepository>()));
  form.initHoroscope();
  auto* widget = new THoroscopeForm(std::nullopt, {}, {}, std::nullopt,
                                    {.form = &form, .places = &twoPlaces, .timezones = &zones}, window.get());
  widget->resize(window->size());
  window->show();
  // Keyboard focus exists in the active window alone; without this, focusWidget() would not return
  // the line edit.
  window->activateWindow();
  form.setValues(TLocalization::current());
  QLineEdit* line = widget->locationField()->field()->lineEdit();
  QListWidget* list = widget->locationField()->panel();
  line->setFocus();
  // Sets the text and reports it as typed, then waits for the list. A failed ASSERT in here leaves
  // the lambda, not the whole test.
  const auto type = [&](const QString& text) {
    line->setText(text);
    emit line->textEdited(text);
    ASSERT_TRUE(waitUntil([&] { return widget->locationField()->isPanelVisible(); }, "the suggestions"));
  };
  // Sends the key to whichever widget has the focus, not straight to the line edit, so a list that
  // stole the focus would change the outcome.
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
  };
  type(QStringLiteral("Berlin"));
  ASSERT_EQ(QApplication::focusWidget(), line);
  // The list opens with no row chosen and leaves the focus in the line edit, so the user can go on
  // typing.
  EXPECT_EQ(list->currentRow(), -1);
  // With two rows the selection starts at -1 and goes 0, 1, 1, 0, 0: it stops at both ends,
  // neither wrapping round nor falling back to no row.
  const struct {
    Qt::Key key;
    int row;
  } moves[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
  for (const auto& move : moves) {
    press(move.key);
    EXPECT_EQ(list->currentRow(), move.row) << "after key " << move.key;
  }
  // Escape closes the list and keeps the text; typing opens it again.
  press(Qt::Key_Escape);
  EXPECT_FALSE(widget->locationField()->isPanelVisible());
  EXPECT_EQ(QApplication::focusWidget(), line);
  type(QStringLiteral("Berlin "));
  press(Qt::Key_Down);
  // The second step lands on row 1, "Berlin, NH, USA", so taking the first row by default would
  // not pass.
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  // Return starts a request for the place's details; the pick is complete once these have arrived,
  // so it is waited for.
  ASSERT_TRUE(waitUntil([&] { return form.state().placePicked; }, "the pick"));
  EXPECT_EQ(line->text(), QStringLiteral("Berlin, NH, USA"));
  EXPECT_EQ(QApplication::focusWidget(), line);
  widget->validate();
  EXPECT_EQ(error(widget->locationField()->field()), QString());
  delete widget;
}

// The notifier outlives the first widget, so at the second opening it has already held these very
// values, and a newly built field must show them all the same.
TEST_F(TFormFixture, TheSameHoroscopeOpenedAgainShowsItsCoordinates) {
  const THoroscope ada = makeHoroscope(QStringLiteral("Ada"));
  for (int opening = 1; opening <= 2; ++opening) {
    THoroscopeForm* widget = show(ada);
    drainEvents();
    // 52.52° is 52° and 0.52 × 60 = 31.2 minutes, and 0.2 × 60 = 12 seconds. In the same way
    // 13.405° gives 24.3 minutes, so 24' and 18".
    EXPECT_EQ(widget->latitudeField()->field()->text(), QStringLiteral("52° 31' 12\" N")) << "opening " << opening;
    EXPECT_EQ(widget->longitudeField()->field()->text(), QStringLiteral("13° 24' 18\" E")) << "opening " << opening;
    delete widget;
  }
}

TEST_F(TFormFixture, ASaveWithAnInvalidFieldOutOfViewScrollsToItAndFocusesIt) {
  // Small enough that the form does not fit and has to scroll.
  window->resize(420, 360);
  THoroscopeForm* widget = show(std::nullopt);
  widget->resize(window->size());
  window->activateWindow();
  drainEvents();
  QScrollBar* bar = widget->scrollArea()->verticalScrollBar();
  // Without a scroll range the name would be in view from the start and the checks below would
  // prove nothing.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());  // at the buttons; the empty name is far above
  drainEvents();
  // The argument true asks for the move to the invalid field, as a save does; the later call
  // without it just updates the messages.
  EXPECT_FALSE(widget->validate(true));
  drainEvents();
  QWidget* name = widget->nameField();
  // The field's top edge in viewport coordinates: below 0 it would be hidden above the view, and
  // top plus height must stay under the viewport's height for the whole field to show.
  const int top = name->mapTo(widget->scrollArea()->viewport(), QPoint(0, 0)).y();
  EXPECT_GE(top, 0);
  EXPECT_LT(top + name->height(), widget->scrollArea()->viewport()->height());
  EXPECT_TRUE(widget->nameField()->editor()->hasFocus());
  // Checks while typing do not move the view.
  bar->setValue(bar->maximum());
  widget->validate();
  EXPECT_EQ(bar->value(), bar->maximum());
}

// The field shows a preview of the notes; with the focus in it, typing goes on at the end of the notes in their
// sheet, as a tap opens it.
TEST_F(TFormFixture, TheNotesFieldTakesTypingWhenFocused) {
  THoroscopeForm* widget = show(std::nullopt);
  window->activateWindow();
  form.notesController().setText(QStringLiteral("Admiral"));
  drainEvents();
  QWidget* notes = widget->notesField()->field()->editor();
  notes->setFocus(Qt::TabFocusReason);
  // Sends one key press per character. The character carried as the event's text is what gets
  // typed, so Key_A serves for all but the blank, which needs its real key because Space has a
  // meaning of its own on this field.
  const auto type = [](QWidget* target, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
    }
  };
  // Blanks typed after the first key, before the sheet has the focus, go on into it.
  type(notes, QStringLiteral("ty and pioneer"));
  // Looked up without draining events, so the sheet has to exist as soon as the keys have been
  // handled. All of them went to the notes field, even those after the one that opened the sheet.
  TNotesInputBottomSheet* sheet = window->findChild<TNotesInputBottomSheet*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sheet->textArea()->editor()->hasFocus(); }, "the sheet's focus"));
  type(sheet->textArea()->editor(), QStringLiteral("!"));
  // The three parts in order: "Admiral" from the controller, "ty and pioneer" typed on the field,
  // "!" typed in the sheet.
  EXPECT_EQ(sheet->textArea()->text(), QStringLiteral("Admiralty and pioneer!"));
  // Fourteen keys reached the field, yet they must open a single sheet.
  EXPECT_EQ(window->findChildren<TNotesInputBottomSheet*>().size(), 1);
  sheet->save();
  drainEvents();
  EXPECT_EQ(form.state().description, QStringLiteral("Admiralty and pioneer!"));
}

// Space, Return and Enter on the focused notes field open the sheet as a tap does: with the notes as they are,
// nothing typed into them.
TEST_F(TFormFixture, SpaceAndEnterOpenTheNotesSheetWithTheNotesAsTheyAre) {
  THoroscopeForm* widget = show(std::nullopt);
  window->activateWindow();
  QWidget* notes = widget->notesField()->field()->editor();
  // The events carry the text a real keyboard sends with these keys. It must not end up in the
  // notes, which is why the text is part of the test.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } keys[] = {{Qt::Key_Space, Qt::NoModifier, " "}, {Qt::Key_Return, Qt::NoModifier, "\r"}, {Qt::Key_Enter, Qt::KeypadModifier, "\r"}};
  for (const QString& note : {QString(), QStringLiteral("Admiral")}) {
    form.notesController().setText(note);
    drainEvents();
    for (const auto& key : keys) {
      SCOPED_TRACE(note.toStdString() + " key " + std::to_string(key.key));
      notes->setFocus(Qt::TabFocusReason);
      QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, QString::fromLatin1(key.text));
      QApplication::sendEvent(notes, &press);
      TNotesInputBottomSheet* sheet = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (sheet = window->findChild<TNotesInputBottomSheet*>()) != nullptr; }, "the sheet"));
      EXPECT_EQ(sheet->textArea()->text(), note);
      EXPECT_EQ(sheet->counter()->text(), QString::number(note.size()) + QStringLiteral("/5000"));
      for (TModalRoute* route : TModalRoute::routesOver(window.get())) route->close();
      ASSERT_TRUE(waitUntil([&] {
        // Qt holds back deferred deletions while events are merely processed, so they are sent
        // here. The old sheet must be gone, or findChild() would return it again in the next
        // round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TModalRoute::routesOver(window.get()).isEmpty() && !window->findChild<TNotesInputBottomSheet*>();
      }, "the sheet closed"));
      EXPECT_EQ(widget->notesField()->fullText(), note);
    }
  }
}

// The fields that only open a picker: Enter and Space on the focused field open it, as a tap does (before,
// Enter moved on and Space did nothing, so a date could be set with the mouse alone).
TEST_F(TFormFixture, EnterAndSpaceOnAPickerFieldOpenItsPicker) {
  THoroscopeForm* widget = show(std::nullopt);
  window->activateWindow();
  form.automaticLocationSearchChanged(false);  // the coordinates and the zone open for entry
  drainEvents();
  const struct {
    const char* field;
    // A getter per row: the captureless lambdas convert to this plain function pointer, which lets
    // one loop cover fields that sit in different places of the form.
    TTextField* (*of)(THoroscopeForm*);
    // The picker's class name, matched through inherits(), so subclasses match as well and a row
    // needs no C++ type.
    const char* picker;
  } fields[] = {
      {"date", [](THoroscopeForm* f) { return f->dateField(); }, "TAstroDatePickerDialog"},
      {"time", [](THoroscopeForm* f) { return f->timeField(); }, "THoroscopeTimePickerDialog"},
      {"zone", [](THoroscopeForm* f) { return f->timezoneField(); }, "TTimezoneSelectionBottomSheet"},
      {"latitude", [](THoroscopeForm* f) { return f->latitudeField()->field(); }, "TDmsInputBottomSheet"},
      {"longitude", [](THoroscopeForm* f) { return f->longitudeField()->field(); }, "TDmsInputBottomSheet"},
      {"notes", [](THoroscopeForm* f) { return f->notesField()->field(); }, "TNotesInputBottomSheet"},
  };
  // Whether the route shows that picker (as its panel or inside it).
  const auto shows = [](TModalRoute* route, const char* picker) {
    // findChildren() does not return the object it is called on or look beyond the route's own
    // tree, so the panel itself is checked first.
    if (route->panel() && route->panel()->inherits(picker)) return true;
    for (QWidget* w : route->findChildren<QWidget*>())
      if (w->inherits(picker)) return true;
    return false;
  };
  for (const auto& entry : fields) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      SCOPED_TRACE(std::string(entry.field) + " key " + std::to_string(key));
      QWidget* editor = entry.of(widget)->editor();
      // A disabled field takes no focus, so this must hold before the key can mean anything.
      ASSERT_TRUE(editor->isEnabled());
      editor->setFocus(Qt::TabFocusReason);
      QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier,
                      key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
      QApplication::sendEvent(editor, &press);
      ASSERT_TRUE(waitUntil([&] { return !TModalRoute::routesOver(window.get()).isEmpty(); }, "the picker"));
      EXPECT_TRUE(shows(TModalRoute::routesOver(window.get()).last(), entry.picker)) << entry.picker;
      EXPECT_EQ(TModalRoute::routesOver(window.get()).size(), 1);
      for (TModalRoute* route : TModalRoute::routesOver(window.get())) route->close();
      // A route that is still closing would be counted in the next round, where exactly one is
      // expected.
      ASSERT_TRUE(waitUntil([&] { return TModalRoute::routesOver(window.get()).isEmpty(); }, "the picker closed"));
    }
  }
}

// The preview is the first line, cut to 25 characters, with "..." added once if anything was left
// out. So 25 characters stay as they are, 40 become 25 plus dots, 30 and a second line get a
// single set of dots, and a leading line break leaves the dots alone.
TEST(NotesField, PreviewOfTheNotes) {
  const struct {
    QString notes;
    QString preview;
  } cases[] = {
      {QString(), QString()},
      {QStringLiteral("First line\nsecond line"), QStringLiteral("First line...")},
      {QString(40, QLatin1Char('x')), QString(25, QLatin1Char('x')) + QStringLiteral("...")},
      {QString(25, QLatin1Char('y')), QString(25, QLatin1Char('y'))},
      {QStringLiteral("\nstarts with a break"), QStringLiteral("...")},
      {QString(30, QLatin1Char('z')) + QStringLiteral("\nmore"), QString(25, QLatin1Char('z')) + QStringLiteral("...")},
  };
  for (const auto& c : cases) EXPECT_EQ(TNotesTextfield::getDisplayText(c.notes), c.preview) << c.notes.toStdString();
}

TEST(NotesField, TheSheetRefusesMoreThan5000Characters) {
  formDesign();
  QString saved;
  TNotesInputBottomSheet sheet(QString(5000, QLatin1Char('n')), [&](const QString& text) { saved = text; });
  EXPECT_EQ(sheet.counter()->text(), QStringLiteral("5000/5000"));
  // The limit is inclusive: exactly 5000 characters can be saved.
  EXPECT_TRUE(sheet.saveButton()->isEnabled());
  // Text over the limit stays in the field and is marked as an error; it is not cut.
  sheet.textArea()->setText(QString(5001, QLatin1Char('n')));
  EXPECT_FALSE(sheet.saveButton()->isEnabled());
  EXPECT_EQ(sheet.textArea()->errorText().value_or(QString()), QStringLiteral("Maximum 5000 characters"));
  // Called directly, past the disabled button: save() has to check the length itself and leave the
  // callback uncalled.
  sheet.save();
  EXPECT_TRUE(saved.isEmpty());
  sheet.textArea()->setText(QStringLiteral("short"));
  EXPECT_TRUE(sheet.saveButton()->isEnabled());
}

TEST(CoordinateEntrySheet, HemisphereChipsAndTheWholeCoordinate) {
  formDesign();
  std::optional<double> confirmed;
  TDmsInputBottomSheet sheet(-12.5, true, [&](double v) { confirmed = v; });
  // The fields hold the size without the sign: 12.5 is 12 degrees and 0.5 × 60 = 30 minutes. The
  // minus lives in the hemisphere chips.
  EXPECT_EQ(sheet.degreesField()->text(), QStringLiteral("12"));
  EXPECT_EQ(sheet.minutesField()->text(), QStringLiteral("30"));
  EXPECT_EQ(sheet.secondsField()->text(), QStringLiteral("0"));
  EXPECT_FALSE(sheet.isPositive());
  // The chosen chip works as a toggle: a click on it hands the choice to the other one. After the
  // two clicks S is chosen again, which the negative result at the end relies on.
  sheet.secondChip()->click();  // S again: back to N
  EXPECT_TRUE(sheet.isPositive());
  sheet.firstChip()->click();  // N again: S
  EXPECT_FALSE(sheet.isPositive());

  // Each field in range, the whole beyond the pole: refused with a clear message.
  sheet.degreesField()->setText(QStringLiteral("90"));
  // The minutes are still 30, so the whole is 90.5°, although 90 and 30 are each allowed in their
  // own field.
  EXPECT_FALSE(sheet.confirm());
  EXPECT_EQ(sheet.degreesField()->errorText().value_or(QString()), QStringLiteral("A latitude can be at most 90°"));
  sheet.minutesField()->setText(QStringLiteral("60"));
  EXPECT_FALSE(sheet.confirm());
  EXPECT_EQ(sheet.minutesField()->errorText().value_or(QString()), QStringLiteral("0 to 59"));
  EXPECT_FALSE(confirmed);

  sheet.degreesField()->setText(QStringLiteral("12"));
  sheet.minutesField()->setText(QStringLiteral("30"));
  EXPECT_TRUE(sheet.confirm());
  ASSERT_TRUE(confirmed);
  // 12 + 30 / 60 = 12.5, made negative by the S chip.
  EXPECT_DOUBLE_EQ(*confirmed, -12.5);
  EXPECT_FALSE(sheet.confirm());  // at most once
}

TEST(CoordinateEntrySheet, TheFieldShowsTheValueAndWritesTheConfirmedOne) {
  formDesign();
  // Declared before the field that keeps using it, so it is destroyed after it.
  TTextController controller;
  std::optional<double> reported;
  TLatitudeTextfield field([&](double v) { reported = v; }, &controller, true);
  drainEvents();
  // An empty controller means no value, which is not the same as 0.
  EXPECT_FALSE(field.shownValue());
  EXPECT_FALSE(field.field()->validate());  // an enabled field without a value blocks the form
  controller.setText(QStringLiteral("-33.8688"));
  drainEvents();
  // 0.8688 × 60 = 52.128 minutes and 0.128 × 60 = 7.68 seconds, rounded to 08. The minus sign
  // becomes S.
  EXPECT_EQ(field.field()->text(), QStringLiteral("33° 52' 08\" S"));
  // A confirmed value goes three ways: as a plain decimal into the controller, to the callback,
  // and as degrees, minutes and seconds into the field.
  field.confirm(52.52);
  drainEvents();
  EXPECT_EQ(controller.text(), QStringLiteral("52.52"));
  EXPECT_EQ(reported, 52.52);
  EXPECT_EQ(field.field()->text(), QStringLiteral("52° 31' 12\" N"));
  TLocalization::setCurrent(QLocale(QLocale::German));
  TTextController zero;
  TLongitudeTextfield east([](double) {}, &zero, false);
  EXPECT_EQ(zero.text(), QStringLiteral("0"));  // a closed field holds 0
  zero.setText(QStringLiteral("0.0"));          // as the page writes every text
  drainEvents();
  // German writes O, for Ost, where English has E.
  EXPECT_EQ(east.field()->text(), QStringLiteral("00° 00' 00\" O"));
  EXPECT_TRUE(east.field()->validate());  // a closed field always passes
  // A plain TEST has no TearDown() to restore the language, so it is done by hand.
  TLocalization::setCurrent(QLocale(QLocale::English));
}

TEST(TimezoneSheet, TheFormsZoneIsMarkedAndOkReturnsIt) {
  formDesign();
  TimezoneSelectionNotifier zones([] { return QList<QByteArray>{"Europe/Berlin", "Africa/Abidjan"}; });
  QString chosen;
  TTimezoneSelectionBottomSheet sheet(QStringLiteral("Europe/Berlin"), [&](const QString& z) { chosen = z; }, &zones);
  drainEvents();
  QListWidget* list = sheet.content()->list();
  ASSERT_EQ(list->count(), 2);
  // The source names Berlin first; the list shows the zones sorted.
  EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("Africa/Abidjan"));
  EXPECT_TRUE(list->item(1)->font().bold());
  EXPECT_FALSE(list->item(0)->font().bold());
  // The zone passed in counts as chosen, so OK works without a click in the list and returns that
  // zone.
  EXPECT_TRUE(sheet.content()->okButton()->isEnabled());
  static_cast<QAbstractButton*>(sheet.content()->okButton())->click();
  EXPECT_EQ(chosen, QStringLiteral("Europe/Berlin"));

  zones.searchController().setText(QStringLiteral("nowhere"));
  EXPECT_EQ(sheet.content()->messageText(), QStringLiteral("No timezones found"));

  TTimezoneSelectionBottomSheet empty(std::nullopt, [](const QString&) {}, &zones);
  drainEvents();
  // With no zone passed in and none clicked there is nothing to return, so OK stays closed.
  EXPECT_FALSE(empty.content()->okButton()->isEnabled());
}

}  // namespace
