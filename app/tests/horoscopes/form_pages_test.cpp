// The add and edit pages open side by side (a new horoscope as a route, another's edit in the side panel): each
// form keeps its own values, and Create stores what was typed into it. The list, its app bar and an open form
// follow a switch of language.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/google_places/domain/google_places.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "features/horoscopes/ui/list/horoscopes_app_bar.widget.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "horoscopes_fixture.h"
#include "core/locale/localization.h"
#include "support/language_switch.h"
#include "uikit/design/design.h"
#include "uikit/widgets/switch.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Stands in for the settings with one loaded state that never changes by itself, so the list
// notifier has a configuration without any storage behind it.
class TFormPagesConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TFormPagesConfiguration()
      : TNotifier(THoroscopeConfigurationState::loaded({defaultHoroscopeConfiguration()}, defaultHoroscopeConfiguration())) {}
};

class TFormPagesTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TFormPagesTheme()
      : TNotifier(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(), {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()})) {}
};

// A guest throughout, so the tests need no sign-in.
class TFormPagesAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TFormPagesAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

// As the user types into a field.
void formPagesType(TTextField* field, const QString& text) {
  field->setText(text);
  // QLineEdit sends textEdited only for edits by the user, not for text set by code. Without this
  // signal the field would show the text while handlers of user edits heard nothing.
  emit field->lineEdit()->textEdited(text);
}

}  // namespace

// Adds to the horoscope database what the pages need: a design, crash reporting, an error service,
// notifiers with fixed states and a visible window as parent. The list notifier is left to each
// test, which creates it after storing its first horoscopes.
class HoroscopeFormPages : public HoroscopeDatabase {
 protected:
  void SetUp() override {
    HoroscopeDatabase::SetUp();
    // The design is global and outlives a single test, so only the first test that finds none
    // creates it.
    if (!hasDesign()) {
      auto d = std::make_shared<TDesign>();
      setGlobalDesign(d);
      d->initialize();
    }
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    err = std::make_shared<TErrorService>(std::make_shared<TMessageRepository>());
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    window->show();
  }
  void TearDown() override {
    // The order matters: deleting the window deletes the pages still parented to it, and these
    // hold plain pointers to the notifier. The base class goes last because the notifier works on
    // its repository.
    window.reset();
    notifier.reset();
    setCrashReporting(nullptr);
    HoroscopeDatabase::TearDown();
  }
  // The pages as the program opens them: no form holder handed in.
  THoroscopePageDependencies pageDependencies() {
    // Lends plain pointers to members of the fixture, so a page must not outlive the test that
    // opened it.
    return {.places = &places, .timezones = &zones, .authentication = authentication.get(), .isDesktop = [] { return true; }};
  }

  std::shared_ptr<TErrorService> err;
  std::shared_ptr<TFormPagesConfiguration> configuration = std::make_shared<TFormPagesConfiguration>();
  std::shared_ptr<TFormPagesTheme> theme = std::make_shared<TFormPagesTheme>();
  std::shared_ptr<TFormPagesAuthentication> authentication = std::make_shared<TFormPagesAuthentication>();
  std::shared_ptr<HoroscopeNotifier> notifier;
  std::unique_ptr<QWidget> window;
  GooglePlacesNotifier places{std::make_shared<TPlacesRepository>(nullptr), nullptr};
  // A fixed list with one zone.
  TimezoneSelectionNotifier zones{[] { return QList<QByteArray>{"Europe/London"}; }};
};

// Both pages are alive at once over the same list notifier. If they shared one form state, opening
// the edit page would replace "Grace" with "Ada" in the first form.
TEST_F(HoroscopeFormPages, AnOpenFormKeepsItsValuesWhenAnotherFormOpens) {
  const THoroscope ada(THoroscopeInit{.name = "Ada", .timeStamp = TAstroDateTime(1815, 12, 10, 12, 0),
                                      .timezone = "Europe/London", .location = "London", .latitude = 51.5072,
                                      .longitude = -0.1276});
  await(repository->createHoroscope(ada));
  notifier = std::make_shared<HoroscopeNotifier>(repository, err, configuration, theme, authentication);
  ASSERT_TRUE(waitUntil([&] { return notifier->state().horoscopes.size() == 1; }, "the list with Ada"));

  // The window is the parent and owns the page, so it needs no delete here.
  auto* add = new TAddHoroscopePage(notifier.get(), std::nullopt, nullptr, pageDependencies(), window.get());
  add->show();
  THoroscopeForm* adding = add->view()->form();
  // A filled date field shows that the form has written its starting values; typing starts only
  // after that.
  ASSERT_TRUE(waitUntil([&] { return !adding->dateField()->text().isEmpty(); }, "the new form's values"));
  formPagesType(adding->nameField(), QStringLiteral("Grace"));
  // The place is unknown: no lookup is needed for a valid form.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(adding->locationUnknownSwitch(), &release);
  // If the switch missed the click, the form would lack a place, so the test stops here and not at
  // a puzzling failure of the submit.
  ASSERT_TRUE(adding->locationUnknownSwitch()->value());
  const QString date = adding->dateField()->text();

  auto* edit = new TEditHoroscopePage(notifier.get(), ada, nullptr, pageDependencies(), window.get());
  edit->show();
  THoroscopeForm* editing = edit->view()->form();
  ASSERT_TRUE(waitUntil([&] { return editing->nameField()->text() == QStringLiteral("Ada"); }, "the edit form's values"));
  // Lets pending events run first, so that a late update reaching the wrong form would show up in
  // the checks below.
  drainEvents();
  EXPECT_EQ(adding->nameField()->text(), QStringLiteral("Grace"));
  EXPECT_EQ(adding->dateField()->text(), date);
  EXPECT_TRUE(adding->locationUnknownSwitch()->value());

  // The edit form's changes stay in it, too.
  formPagesType(editing->nameField(), QStringLiteral("Ada King"));
  EXPECT_EQ(adding->nameField()->text(), QStringLiteral("Grace"));

  // Submits only the first form; the typed "Ada King" stays unsaved in the other one.
  EXPECT_TRUE(await(add->view()->submit()));
  ASSERT_TRUE(waitUntil([&] { return notifier->state().horoscopes.size() == 2; }, "the new horoscope in the list"));
  QStringList names;
  for (const THoroscope& h : notifier->state().horoscopes) names << h.name();
  // Sorted because the order of the list is not the subject here. The stored name is still "Ada",
  // which also proves that submitting one form did not save the other.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Ada"), QStringLiteral("Grace")}));
  // A deleted child leaves its parent's list, so the window does not delete it a second time in
  // TearDown.
  delete edit;
}

TEST_F(HoroscopeFormPages, TheListItsBarAndAnOpenFormFollowASwitchOfLanguageAtOnce) {
  // Before year 1 and at the place's mean time: the era and the offset are written in the language. The rows
  // paint their dates, so the list's pictures are compared too.
  const QLocale before = TLocalization::current();
  const THoroscope caesar(THoroscopeInit{.name = "Caesar", .timeStamp = TAstroDateTime(-43, 3, 15, 13, 13),
                                         .timezone = "Europe/Rome", .location = "Rome", .latitude = 41.8933,
                                         .longitude = 12.4829});
  await(repository->createHoroscope(caesar));
  // A second, ordinary row beside the ancient one.
  await(repository->createHoroscope(makeHoroscope(QStringLiteral("Ada"))));
  notifier = std::make_shared<HoroscopeNotifier>(repository, err, configuration, theme, authentication);
  ASSERT_TRUE(waitUntil([&] { return notifier->state().horoscopes.size() == 2; }, "the list"));

  const struct {
    const char* name;
    // Holds a function that makes the widget, not a finished widget, so nothing is built until the
    // check below asks for it.
    TLanguageSwitchScreen screen;
  } screens[] = {
      {"list", {.make = [&] { return new THoroscopeList(notifier.get(), THoroscopeListEnvironment()); },
                .size = {600, 400}, .comparePictures = true}},
      {"app bar", {[&] { return new THoroscopesAppBar(notifier.get()); }, {}, {600, 80}}},
      {"edit form", {[&] { return new TEditHoroscopePage(notifier.get(), caesar, nullptr, pageDependencies()); }}},
  };
  // An empty result means that no text was missed. A failed expectation does not end the test, so
  // the remaining screens are still checked and the language is still put back.
  for (const auto& screen : screens) EXPECT_EQ(textsMissedBySwitches(screen.screen), "") << screen.name;
  // The current language is global and would otherwise leak into later tests.
  TLocalization::setCurrent(before);
}
