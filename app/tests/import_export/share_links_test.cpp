// The links a chart or a record leaves as: the query encoding, the app link of each kind of chart, the import
// links, the web link's request body, and the two dialogs (the lifetime's rules, Copy and Share).
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_type.enum.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/settings/default_configuration.h"
#include "core/config/build_config.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "features/horoscopes/horoscopes.h"
#include "features/import_export/import_export_pages.h"
#include "support/test_support.h"
#include "uikit/design/design.h"
#include "uikit/widgets/dropdown_button.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

// Checks the links at two levels. The ShareLinks tests call the link and body builders directly on
// three sample charts (natal, event, transit), compare the text or JSON they return, and also
// cover the lifetime arithmetic. The ShareDialogs tests open the real dialogs over a shown window,
// find them with shown(), operate their fields and buttons, and read the outcome from the future
// that show() returned. Messages posted on the way are collected in the fixture. Code that walks
// the registered objects needs TObject::ensureObjectsInitialized() to have run before it.
class TShareTestEvent : public THoroscopeEvent {
 public:
  QString id() const override { return QStringLiteral("ev-7"); }
  QString getName() const override { return QStringLiteral("Full Moon in Aries"); }
};

// Umlauts in both names exercise the UTF-8 encoding, and single-digit month, day, hour and minute
// exercise the zero padding. A test changes single fields through copyWith, as in
// shareNatal({.timeUnknown = true}).
THoroscope shareNatal(THoroscopeChanges changes = {}) {
  const THoroscope natal({.horoscopeType = THoroscopeType::natal,
                          .name = QStringLiteral("Jörg Doe"),
                          .timeStamp = TAstroDateTime(1980, 3, 5, 7, 5),
                          .timezone = QStringLiteral("Europe/Berlin"),
                          .location = QStringLiteral("Hamburg"),
                          .latitude = 53.55,
                          .longitude = 9.99,
                          .lastName = QStringLiteral("Müller")});
  return natal.copyWith(changes);
}

// The chart's own name differs from the event's, so a test can tell which one was sent: "Full Moon
// in Aries" is expected, not "stored name".
THoroscope shareEvent() {
  return THoroscope({.horoscopeType = THoroscopeType::event,
                     .name = QStringLiteral("stored name"),
                     .timeStamp = TAstroDateTime(2024, 4, 23, 23, 49),
                     .timezone = QStringLiteral("UTC"),
                     .location = QString(),
                     .event = std::make_shared<TShareTestEvent>()});
}

// Time, zone and place all differ from the natal chart's, so a value taken from the wrong chart
// shows.
THoroscope shareTransit() {
  return THoroscope({.horoscopeType = THoroscopeType::transit,
                     .name = QStringLiteral("Transit"),
                     .timeStamp = TAstroDateTime(2026, 12, 15, 10, 0),
                     .timezone = QStringLiteral("Europe/Vienna"),
                     .location = QStringLiteral("Wien"),
                     .latitude = 48.2,
                     .longitude = 16.37});
}

// A missing list reads as empty here, because toArray() gives an empty array for a value that is
// not one; tests that care check isArray() themselves.
QStringList shareIds(const QJsonValue& list) {
  QStringList ids;
  for (const QJsonValue& id : list.toArray()) ids << id.toString();
  return ids;
}

// Sends one key press per character, so the text passes through the field's input handling and its
// edit signals, which setText() would bypass. An empty text sends nothing.
void shareType(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

class ShareDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    // The design is global to the process and outlives the fixture, so only the first test that
    // finds none creates it.
    if (!hasDesign()) {
      auto design = std::make_shared<TDesign>();
      setGlobalDesign(design);
      design->initialize();
    }
    // The window has to be shown, as a child dialog counts as visible only when its parents are.
    window.resize(800, 600);
    window.show();
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
  }

  // Returns nullptr when no visible D appears in time, so callers assert on it. Closed dialogs
  // that still exist are passed over.
  template <class D>
  D* shown() {
    D* found = nullptr;
    waitUntil([&] {
      for (D* candidate : window.findChildren<D*>())
        if (candidate->isVisible()) found = candidate;
      return found != nullptr;
    }, "the dialog");
    return found;
  }

  QWidget window;
  // Declared before err, which is constructed from it.
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  TErrorService err{messages};
  QStringList posted;
};

}  // namespace

TEST(ShareLinks, QueryTextKeepsUnreservedCharactersAndEncodesTheRest) {
  struct Case {
    const char* what;
    THoroscopeQuery query;
    QString text;
  };
  // A blank becomes "+", so a real plus has to become %2B to stay distinguishable, and ö becomes
  // its two UTF-8 bytes, %C3%B6. In the last case "a b" comes out before "z" although it is listed
  // second.
  const QList<Case> cases = {
      {"empty map", {}, ""},
      {"unreserved kept, blank as plus", {{"n", "a-b.c_d~e f"}}, "n=a-b.c_d~e+f"},
      {"UTF-8 bytes and reserved characters", {{"n", "Jörg & Co/1+1=2?"}}, "n=J%C3%B6rg+%26+Co%2F1%2B1%3D2%3F"},
      {"keys are encoded too, pairs in the map's order", {{"z", "1"}, {"a b", "2"}}, "a+b=2&z=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encodeLinkQuery(c.query), c.text);
  }
}

TEST(ShareLinks, AppLinkOfEachKindOfChart) {
  const QString base = QStringLiteral(MERIDOVA_APP_LINK_URL) + QStringLiteral("/share?");
  // Compared as a whole to fix the key order and the formats: the time carries milliseconds but no
  // offset, and the zone travels in a key of its own.
  EXPECT_EQ(getShareLink(shareNatal(), false),
            base + "lat=53.55&ln=M%C3%BCller&lng=9.99&loc=Hamburg&lu=false&n=J%C3%B6rg+Doe&ts=1980-03-05T07%3A05%3A00.000"
                   "&tu=false&ty=natal&tz=Europe%2FBerlin");

  struct Case {
    const char* what;
    THoroscope horoscope;
    bool asClock;
    std::optional<THoroscope> transit;
    QMap<QString, QString> expected;  // keys checked; "<absent>" must not be there
  };
  // Sharing as a clock changes the type to "clock" and drops the event's id, while the event's
  // display name stays. With a transit, the unprefixed keys still describe the natal chart, and
  // the transit's name is not sent.
  const QList<Case> cases = {
      {"natal as clock", shareNatal(), true, std::nullopt, {{"ty", "clock"}, {"n", "Jörg Doe"}, {"eid", "<absent>"}}},
      {"event keeps its type and id",
       shareEvent(),
       false,
       std::nullopt,
       {{"ty", "event"}, {"eid", "ev-7"}, {"n", "Full Moon in Aries"}, {"ln", ""}, {"ts", "2024-04-23T23:49:00.000"}}},
      {"event as clock drops the id", shareEvent(), true, std::nullopt,
       {{"ty", "clock"}, {"eid", "<absent>"}, {"n", "Full Moon in Aries"}}},
      {"transit keys join the natal ones",
       shareNatal(),
       true,
       shareTransit(),
       {{"ty", "clock"},
        {"n", "Jörg Doe"},
        {"ts", "1980-03-05T07:05:00.000"},
        {"tts", "2026-12-15T10:00:00.000"},
        {"ttz", "Europe/Vienna"},
        {"tloc", "Wien"},
        {"tlat", "48.2"},
        {"tlng", "16.37"},
        {"ttu", "false"},
        {"tlu", "false"},
        {"tn", "<absent>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString link = getShareLink(c.horoscope, c.asClock, c.transit);
    EXPECT_TRUE(link.startsWith(base)) << link.toStdString();
    // Everything after the first question mark is decoded again, so the expected values can be
    // written as plain text.
    const QMap<QString, QString> query = decodeHoroscopeLinkQuery(link.section(QLatin1Char('?'), 1));
    // Only the listed keys are checked; a link may hold others.
    for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
      // The default "<absent>" separates a missing key from an empty value: the event's ln must be
      // present and empty, and a link without it would fail.
      if (it.value() == "<absent>") EXPECT_FALSE(query.contains(it.key())) << it.key().toStdString();
      else EXPECT_EQ(query.value(it.key(), "<absent>"), it.value()) << it.key().toStdString();
    }
  }
}

TEST(ShareLinks, ImportLinksNameTheRecordById) {
  const QString base = QStringLiteral(MERIDOVA_APP_LINK_URL);
  EXPECT_EQ(getConfigurationImportLink(THoroscopeConfiguration("c0ffee-1", "Mine")),
            base + "/settings/configuration/import?id=c0ffee-1");
  // The id goes through the query encoding as well, so the blank in "7e3e 2" turns into a plus.
  EXPECT_EQ(getThemeImportLink(THoroscopeTheme("7e3e 2", "Dark one", false)), base + "/settings/theme/import?id=7e3e+2");
}

TEST(ShareLinks, WebShareBodyCarriesBirthDataAndTheVisibleObjects) {
  TObject::ensureObjectsInitialized();
  THoroscopeConfiguration configuration = defaultHoroscopeConfiguration().copyWith(QStringLiteral("c1"));
  // Hiding every asteroid produces the empty group, which must still be sent as an empty array.
  for (const TAsteroid* asteroid : TObject::getInstances<TAsteroid>())
    asteroid->setVisibleInChart(configuration, TChartType::natal, false);
  TPlanet::sun().setVisibleInChart(configuration, TChartType::natal, false);
  TPlanet::moon().setVisibleInChart(configuration, TChartType::transit, false);  // another chart type changes nothing

  // The blanks around the last name must be trimmed off: "  Müller " is sent as "Müller".
  const QJsonObject body = buildWebShareBody(configuration, shareNatal({.lastName = QStringLiteral("  Müller ")}));
  EXPECT_EQ(body.value("options").toObject(), (QJsonObject{{"size", 4096}}));
  const QJsonObject input = body.value("input").toObject();
  EXPECT_EQ(input.value("name").toString(), "Jörg Doe");
  EXPECT_EQ(input.value("lastName").toString(), "Müller");
  EXPECT_EQ(input.value("birthDate").toString(), "1980-03-05");
  EXPECT_EQ(input.value("birthTime").toString(), "07:05");
  EXPECT_EQ(input.value("birthPlace").toString(), "Hamburg");
  // Coordinates are JSON numbers here, whereas the app link carries them as text.
  EXPECT_EQ(input.value("latitude").toDouble(), 53.55);
  EXPECT_EQ(input.value("longitude").toDouble(), 9.99);
  EXPECT_EQ(input.value("timezone").toString(), "Europe/Berlin");
  // Compared as a QJsonValue because toBool() would also give false for a missing key.
  EXPECT_EQ(input.value("timeUnknown"), QJsonValue(false));
  EXPECT_EQ(input.value("locationUnknown"), QJsonValue(false));
  EXPECT_EQ(input.value("houseSystem").toString(), chartViewOptions().getHouseSystem(configuration).id());

  const QJsonObject objects = input.value("objects").toObject();
  // QJsonObject returns its keys sorted, hence the alphabetical list.
  EXPECT_EQ(objects.keys(), (QStringList{"aspects", "asteroids", "axes", "planets", "points"}));
  EXPECT_TRUE(objects.value("asteroids").isArray());
  EXPECT_TRUE(objects.value("asteroids").toArray().isEmpty());
  const QStringList planets = shareIds(objects.value("planets"));
  EXPECT_FALSE(planets.contains(TPlanet::sun().id()));
  // Stops the test here, since first() must not be called on an empty list.
  ASSERT_FALSE(planets.isEmpty());
  EXPECT_EQ(planets.first(), TPlanet::moon().id());  // registry order: the moon follows the sun
  // Rebuilds the expected order by walking the registry and keeping the aspects that were sent.
  // The lists match only if the body follows that order, without duplicates or unknown ids.
  QStringList registryOrder;
  for (const TAspect* aspect : TObject::getInstances<TAspect>())
    if (shareIds(objects.value("aspects")).contains(aspect->id())) registryOrder << aspect->id();
  EXPECT_EQ(shareIds(objects.value("aspects")), registryOrder);
  EXPECT_FALSE(shareIds(objects.value("axes")).isEmpty());

  // An unknown time sends no birth time, a blank last name none, an event its display name.
  const QJsonObject unknown =
      buildWebShareBody(configuration, shareNatal({.lastName = QStringLiteral("   "), .timeUnknown = true})).value("input").toObject();
  // The key itself must be missing; an empty string would not do.
  EXPECT_FALSE(unknown.contains("birthTime"));
  EXPECT_FALSE(unknown.contains("lastName"));
  EXPECT_EQ(unknown.value("timeUnknown"), QJsonValue(true));
  EXPECT_EQ(buildWebShareBody(configuration, shareEvent()).value("input").toObject().value("name").toString(),
            "Full Moon in Aries");
  // Years before 1000 are padded; before the Common Era the sign stays in front.
  EXPECT_EQ(buildWebShareBody(configuration, shareNatal({.timeStamp = TAstroDateTime(812, 1, 9, 0, 0)}))
                .value("input").toObject().value("birthDate").toString(),
            "0812-01-09");
  // The sign is not counted in the four digits, so year -43 is written -0043.
  EXPECT_EQ(buildWebShareBody(configuration, shareNatal({.timeStamp = TAstroDateTime(-43, 3, 15, 12, 0)}))
                .value("input").toObject().value("birthDate").toString(),
            "-0043-03-15");
}

TEST(ShareLinks, LifetimeInDaysAndTheMaximumsLabel) {
  struct Case {
    QString count;
    TDurationUnit unit;
    std::optional<int> days;
  };
  // Hours are rounded up to whole days: 24 hours make 1 day, 25 make 2. Weeks count 7 days, months
  // 30 and years 365, so 2 months are 60 days and 10 years 3650. Zero, negative, fractional and
  // empty counts have no lifetime.
  const QList<Case> cases = {
      {"1", TDurationUnit::hours, 1},   {"24", TDurationUnit::hours, 1},  {"25", TDurationUnit::hours, 2},
      {"30", TDurationUnit::days, 30},  {"5", TDurationUnit::weeks, 35},  {"2", TDurationUnit::months, 60},
      {"10", TDurationUnit::years, 3650}, {"0", TDurationUnit::days, std::nullopt}, {"", TDurationUnit::days, std::nullopt},
      {"-3", TDurationUnit::days, std::nullopt}, {"1.5", TDurationUnit::days, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TWebLinkDurationDialog::_computeTtlDays(c.count, c.unit), c.days) << c.count.toStdString();
  // The label uses the larger unit when the days divide evenly: 3650 / 365 is 10 years and 30 / 30
  // is 1 month, with the unit left in the plural. 45 fits neither, so it stays in days.
  EXPECT_EQ(TWebLinkDurationDialog::_maxDaysLabel(3650), "10 Years");
  EXPECT_EQ(TWebLinkDurationDialog::_maxDaysLabel(30), "1 Months");
  EXPECT_EQ(TWebLinkDurationDialog::_maxDaysLabel(45), "45 Days");
  EXPECT_EQ(TWebLinkDurationDialog::_maxDaysLabel(730), "2 Years");
}

TEST_F(ShareDialogs, DurationDialogClosesOnlyWithAnAllowedLifetime) {
  struct Case {
    const char* typed;  // replaces the field's text
    TDurationUnit unit;
    int maxDays;
    std::optional<int> closedWith;
    QString error;
  };
  // The maximum itself is allowed, as 30 of 30 and 3650 of 3650 show. The comparison is made in
  // days: 5 weeks are 35 and exceed 30, and 11 years are 4015 and exceed 3650. Zero and an empty
  // field are reported as invalid numbers, not as above the maximum.
  const QList<Case> cases = {
      {"30", TDurationUnit::days, 30, 30, ""},
      {"25", TDurationUnit::hours, 30, 2, ""},
      {"31", TDurationUnit::days, 30, std::nullopt, "Maximum is 1 Months."},
      {"5", TDurationUnit::weeks, 30, std::nullopt, "Maximum is 1 Months."},
      {"2", TDurationUnit::months, 30, std::nullopt, "Maximum is 1 Months."},
      {"10", TDurationUnit::years, 3650, 3650, ""},
      {"11", TDurationUnit::years, 3650, std::nullopt, "Maximum is 10 Years."},
      {"0", TDurationUnit::days, 30, std::nullopt, "Enter a valid number."},
      {"", TDurationUnit::days, 30, std::nullopt, "Enter a valid number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " max " + std::to_string(c.maxDays));
    QFuture<QVariant> closed = TWebLinkDurationDialog::show(&window, c.maxDays);
    auto* dialog = shown<TWebLinkDurationDialog>();
    ASSERT_NE(dialog, nullptr);
    // The field starts with 30 in it, so without clearing, the typed digits would be added to
    // that.
    dialog->countField()->lineEdit()->clear();
    shareType(dialog->countField()->lineEdit(), c.typed);
    dialog->setUnit(c.unit);
    static_cast<QAbstractButton*>(dialog->submitButton())->click();
    drainEvents();
    // An accepted lifetime closes the dialog with its number of days; the rest of the loop is for
    // refused ones, which leave it open.
    if (c.closedWith) {
      EXPECT_EQ(await(closed).toInt(), *c.closedWith);
      continue;
    }
    EXPECT_FALSE(closed.isFinished());
    EXPECT_EQ(dialog->errorText().value_or("<none>"), c.error);
    // Typing clears the error; Cancel closes without a lifetime.
    shareType(dialog->countField()->lineEdit(), "1");
    EXPECT_FALSE(dialog->errorText().has_value());
    // Closing also keeps the next round from finding this dialog. The invalid QVariant is how a
    // caller tells Cancel from a number of days.
    static_cast<QAbstractButton*>(dialog->cancelButton())->click();
    EXPECT_FALSE(await(closed).isValid());
  }
}

TEST_F(ShareDialogs, DurationFieldStartsAtThirtyDaysAndTakesAtMostFourDigits) {
  QFuture<QVariant> closed = TWebLinkDurationDialog::show(&window, 3650);
  auto* dialog = shown<TWebLinkDurationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->countField()->text(), "30");
  EXPECT_EQ(dialog->unitDropdown()->value().toInt(), static_cast<int>(TDurationUnit::days));
  dialog->countField()->lineEdit()->clear();
  // The x is refused and the digits after the fourth are dropped, so 9999 remains.
  shareType(dialog->countField()->lineEdit(), "9x99999");
  EXPECT_EQ(dialog->countField()->text(), "9999");
  // Choosing a unit in the drop-down selects it and clears the error: 9999 years is above any maximum.
  dialog->_onSubmit();
  ASSERT_TRUE(dialog->errorText().has_value());
  dialog->unitDropdown()->setCurrentIndex(4);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the signal is sent by hand. Index 4 is years, as the 730 days for a count of 2 at the end
  // confirm.
  emit dialog->unitDropdown()->activated(4);
  EXPECT_FALSE(dialog->errorText().has_value());
  dialog->_onSubmit();
  EXPECT_EQ(dialog->errorText().value_or("<none>"), "Maximum is 10 Years.");
  // Enter in the field submits.
  dialog->countField()->lineEdit()->setText("2");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(dialog->countField()->lineEdit(), &enter);
  // 2 years are 2 * 365 = 730 days, within the maximum of 3650.
  EXPECT_EQ(await(closed).toInt(), 730);
}

TEST_F(ShareDialogs, CopyPutsTheLinkOnTheClipboardAndSaysSo) {
  // A known text beforehand makes sure that the link found later was put there by the button.
  QApplication::clipboard()->setText("before");
  QFuture<QVariant> closed = TImportLinkCreatedDialog::show(&window, "https://x.test/share?n=a", "Valid until 2026-12-31", &err);
  auto* dialog = shown<TImportLinkCreatedDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->link(), "https://x.test/share?n=a");
  static_cast<QAbstractButton*>(dialog->copyButton())->click();
  // Copy also closes the dialog; without that the wait would not end in success.
  waitFor(closed);
  EXPECT_EQ(QApplication::clipboard()->text(), "https://x.test/share?n=a");
  // The confirmation travels from the error service to the message repository and from there into
  // posted.
  EXPECT_EQ(posted, QStringList{"Link copied to clipboard."});

  // Cancel closes and changes nothing.
  QApplication::clipboard()->setText("kept");
  closed = TImportLinkCreatedDialog::show(&window, "https://x.test/other", std::nullopt, &err);
  dialog = shown<TImportLinkCreatedDialog>();
  ASSERT_NE(dialog, nullptr);
  static_cast<QAbstractButton*>(dialog->cancelButton())->click();
  waitFor(closed);
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  // Still the one message from the first dialog, so Cancel posted nothing.
  EXPECT_EQ(posted.size(), 1);
}

TEST(ShareLinks, WebLinksPointAtTheNamedWebAddressOrTheWebSite) {
  const QString site = QStringLiteral(MERIDOVA_WEBSITE_URL);
  struct Case {
    const char* given;
    QString base;
  };
  // A trailing slash is removed so that a path can be appended. The ftp address and the text that
  // is no address fall back to the web site, just like an unset variable.
  const QList<Case> cases = {
      {nullptr, site},
      {"http://127.0.0.1:54321/", "http://127.0.0.1:54321"},
      {"https://share.example.org", "https://share.example.org"},
      {"ftp://127.0.0.1", site},
      {"not an address", site},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? c.given : "unset");
    // The variable changes between calls and each call must follow it, so shareWebBaseUrl() may
    // not keep its first answer.
    if (c.given) qputenv("MERIDOVA_SHARE_WEB_URL", c.given);
    else qunsetenv("MERIDOVA_SHARE_WEB_URL");
    EXPECT_EQ(shareWebBaseUrl(), c.base);
  }
  // The environment belongs to the whole process; a value left behind would reach the tests that
  // run later.
  qunsetenv("MERIDOVA_SHARE_WEB_URL");
}
