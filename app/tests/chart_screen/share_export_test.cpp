// The share and export page: its rows for one or several horoscopes and for charts that cannot go out as a
// web link, the way in from the lists, the app link's question about a moved time, and the web link made by
// the backend stand-in with its lifetime, its note and its failure texts.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "astro/dates/date_time.extension.h"
#include "chart_screen/chart_screen_fixture.h"
#include "core/config/build_config.h"
#include "data/connection/connection.h"
#include "data/supabase/supabase.data_source.h"
#include "features/import_export/import_export_pages.h"
#include "support/backend_process.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/settings_tiles.widget.h"
#include "uikit/widgets/text_field.widget.h"

namespace {

class TShareExportAuthentication : public TNotifier<TAuthenticationState> {
 public:
  explicit TShareExportAuthentication(TAuthenticationState state) : TNotifier(std::move(state)) {}
};

}  // namespace

class ShareExportPage : public ChartScreenTest {
 protected:
  void SetUp() override {
    ChartScreenTest::SetUp();
    window.resize(1000, 800);
    window.show();
  }
  void TearDown() override {
    delete page;
    ChartScreenTest::TearDown();
  }

  TShareExportServices services(TNotifier<TAuthenticationState>* auth = nullptr) {
    return {.chart = chartNotifier.get(),
            .horoscopeStepper = horoscopeTimer.get(),
            .transitStepper = transitTimer.get(),
            .clockStepper = clockTimer.get(),
            .authentication = auth ? auth : authentication.get(),
            .messages = err.get(),
            .createChartShare = createChartShare};
  }
  TShareExportView* open(QList<THoroscope> horoscopes, std::optional<THoroscope> transit = std::nullopt,
                         TNotifier<TAuthenticationState>* auth = nullptr) {
    delete page;
    page = new TShareExportPage(std::move(horoscopes), std::move(transit), nullptr, {}, services(auth), &window);
    page->resize(window.size());
    page->show();
    return page->view();
  }
  // Shown dialogs of a kind; closed ones may still wait for their deletion.
  template <class D>
  QList<D*> shownDialogs() {
    QList<D*> shown;
    for (D* d : window.findChildren<D*>())
      if (d->isVisible()) shown << d;
    return shown;
  }
  template <class D>
  D* dialog() {
    D* found = nullptr;
    waitUntil([&] {
      const auto all = shownDialogs<D>();
      found = all.isEmpty() ? nullptr : all.last();
      return found != nullptr;
    });
    return found;
  }
  // The link the created-link dialog shows; the dialog is closed afterwards.
  std::pair<QString, QString> shownLink() {
    auto* shown = dialog<TImportLinkCreatedDialog>();
    if (!shown) return {"<no link dialog>", {}};
    QString note;
    for (auto* label : shown->findChildren<QLabel*>())
      if (label->text().startsWith("Valid until")) note = label->text();
    const QString link = shown->link();
    static_cast<QAbstractButton*>(shown->cancelButton())->click();
    waitUntil([&] { return shownDialogs<TImportLinkCreatedDialog>().isEmpty(); });
    return {link, note};
  }

  QWidget window;
  TShareExportPage* page = nullptr;
  std::function<QFuture<QJsonObject>(const QJsonObject&)> createChartShare;
};

TEST_F(ShareExportPage, RowsFollowTheHoroscopesAndTheChart) {
  const THoroscope natal = chartScreenHoroscope("Ada");
  const QStringList full{"[Share]", "Create App Link", "Create Web Link", "[Export]", "Create PDF", "Export as AAF", "Print"};
  const QStringList noWebLink{"[Share]", "Create App Link", "[Export]", "Create PDF", "Export as AAF", "Print"};
  struct Case {
    const char* what;
    QList<THoroscope> horoscopes;
    std::optional<THoroscope> transit;
    QStringList rows;
  };
  const QList<Case> cases = {
      {"one natal horoscope", {natal}, std::nullopt, full},
      {"an event", {chartScreenHoroscope("Equinox", THoroscopeType::event)}, std::nullopt, full},
      {"a clock chart", {chartScreenHoroscope("Now", THoroscopeType::clock)}, std::nullopt, noWebLink},
      {"a chart shown with transits", {natal}, chartScreenHoroscope("Transit", THoroscopeType::transit), noWebLink},
      {"several horoscopes", {natal, chartScreenHoroscope("Bea")}, std::nullopt, {"[Export]", "Export as AAF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TShareExportView* view = open(c.horoscopes, c.transit);
    EXPECT_EQ(view->rowTitles(), c.rows);
    for (const QString& title : c.rows)
      if (!title.startsWith('[')) EXPECT_TRUE(view->row(title)->isEnabled()) << title.toStdString();
  }
}

TEST_F(ShareExportPage, ListsOpenThePageAndASingleHoroscopeIsShownInTheChartFirst) {
  QList<QList<THoroscope>> pushed;
  QStringList chartAtPush;
  const auto before = TShareExportPage::pushRoute();
  TShareExportPage::pushRoute() = [&](const QList<THoroscope>& horoscopes) {
    pushed << horoscopes;
    const TChartLoadedState* loaded = loadedChart(chartNotifier->state());
    chartAtPush << (loaded ? loaded->horoscope.name() : QString("<none>"));
  };
  const THoroscope ada = chartScreenHoroscope("Ada");
  const THoroscope bea = chartScreenHoroscope("Bea");

  await(TShareExportPage::navigateTo(&window, {}, chartNotifier.get()));
  EXPECT_TRUE(pushed.isEmpty());
  EXPECT_FALSE(isChartLoaded(chartNotifier->state()));

  await(TShareExportPage::navigateTo(&window, {ada, bea}, chartNotifier.get()));
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0], (QList<THoroscope>{ada, bea}));
  EXPECT_EQ(chartAtPush[0], "<none>");  // several horoscopes leave the chart alone

  await(TShareExportPage::navigateTo(&window, {bea}, chartNotifier.get()));
  ASSERT_EQ(pushed.size(), 2);
  EXPECT_EQ(pushed[1], QList<THoroscope>{bea});
  EXPECT_EQ(chartAtPush[1], "Bea");
  // Shown without navigating: a plain loaded state, not a selection.
  EXPECT_FALSE(isChartSelected(chartNotifier->state()));

  TShareExportPage::pushRoute() = before;
}

TEST_F(ShareExportPage, AppLinkAsksAboutAMovedTimeOnly) {
  const THoroscope ada = chartScreenHoroscope("Ada");
  select(ada);

  // Unchanged: no question, the link carries the chart as a clock chart.
  TShareExportView* view = open({chart().horoscope});
  view->_onCreateLinkPressed();
  EXPECT_TRUE(shownDialogs<TOkCancelDialog>().isEmpty());
  QMap<QString, QString> query = decodeHoroscopeLinkQuery(shownLink().first.section(QLatin1Char('?'), 1));
  EXPECT_EQ(query.value("ty"), "clock");
  EXPECT_EQ(query.value("ts"), ada.timeStamp().toIso8601String());

  // A stepped time asks; Yes sends the moved time as a clock chart, No the stored one with its own type.
  ASSERT_TRUE(horoscopeTimer->increment());
  await(chartNotifier->setHoroscopeTime(horoscopeTimer->state().dateTime));
  const QString moved = horoscopeTimer->state().dateTime.toIso8601String();
  ASSERT_NE(moved, ada.timeStamp().toIso8601String());
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    view = open({chart().horoscope});
    view->_onCreateLinkPressed();
    auto* question = dialog<TOkCancelDialog>();
    ASSERT_NE(question, nullptr);
    static_cast<QAbstractButton*>(yes ? question->confirmButton() : question->cancelButton())->click();
    query = decodeHoroscopeLinkQuery(shownLink().first.section(QLatin1Char('?'), 1));
    EXPECT_EQ(query.value("ty"), yes ? "clock" : "natal");
    EXPECT_EQ(query.value("ts"), yes ? moved : ada.timeStamp().toIso8601String());
    waitUntil([&] { return shownDialogs<TOkCancelDialog>().isEmpty(); });
  }

  // Without a chart nothing happens.
  chartNotifier->clear();
  view = open({ada});
  view->_onCreateLinkPressed();
  drainEvents();
  EXPECT_TRUE(shownDialogs<TImportLinkCreatedDialog>().isEmpty());
  EXPECT_TRUE(shownDialogs<TOkCancelDialog>().isEmpty());
}

class ShareExportWebLink : public WithBackend<ShareExportPage> {
 protected:
  void SetUp() override {
    ShareExportPage::SetUp();
    client = std::make_shared<TSupabaseDataSource>(nullptr, std::make_shared<TConnection>());
    waitFor(client->initialize(backend->url(), backend->anonKey()));
    createChartShare = [this](const QJsonObject& body) { return client->createChartShare(body); };
  }
  void TearDown() override {
    ShareExportPage::TearDown();
    client.reset();
  }
  // Asks for a web link with the typed lifetime (in days) and answers the duration dialog.
  TWebLinkDurationDialog* ask(TShareExportView* view, const QString& days) {
    view->_onCreateWebLinkPressed();
    auto* duration = dialog<TWebLinkDurationDialog>();
    if (!duration) return nullptr;
    duration->setCount(days);
    duration->_onSubmit();
    return duration;
  }

  std::shared_ptr<TSupabaseDataSource> client;
};

TEST_F(ShareExportWebLink, AGuestGetsALinkOfAtMostThirtyDaysWithItsExpiry) {
  select(chartScreenHoroscope("Ada"));
  TShareExportView* view = open({chart().horoscope});
  EXPECT_EQ(view->webLinkMaxDays(), 30);

  TWebLinkDurationDialog* duration = ask(view, "31");
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->errorText().value_or("<none>"), "Maximum is 1 Months.");
  duration->setCount("7");
  duration->_onSubmit();
  const auto [link, note] = shownLink();
  EXPECT_TRUE(link.startsWith(shareWebBaseUrl() + "/share/")) << link.toStdString();
  // The stand-in answers the expiry in universal time; the note shows its local date.
  const QDate expiry = QDateTime::currentDateTime().addDays(7).date();
  EXPECT_EQ(note, "Valid until " + TDateTimeExtension::toLocalizedAstroDisplayString(
                                       TAstroDateTime(expiry.year(), expiry.month(), expiry.day())));
  EXPECT_TRUE(posted.isEmpty()) << posted.join(" | ").toStdString();
  // The loading dialog is gone with the answer.
  EXPECT_TRUE(waitUntil([&] { return shownDialogs<TDialog>().isEmpty(); }));
}

TEST_F(ShareExportWebLink, FailuresShowTheSessionOrTheGeneralText) {
  select(chartScreenHoroscope("Ada"));

  // The account's state says signed in, but the backend knows no session: above 30 days it refuses and names
  // the lifetime, which reads as an expired session.
  TShareExportAuthentication signedIn(TAuthenticationState::fromUser({"u-1", "a@example.com", "a@example.com"}));
  TShareExportView* view = open({chart().horoscope}, std::nullopt, &signedIn);
  EXPECT_EQ(view->webLinkMaxDays(), 3650);
  ASSERT_NE(ask(view, "31"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
  EXPECT_EQ(posted, QStringList{"Session expired. Please sign in again for durations over 30 days."});
  EXPECT_TRUE(shownDialogs<TImportLinkCreatedDialog>().isEmpty());

  // A reply without the page's path is a failure too, and a refusal that does not name the lifetime reads as
  // the general text.
  struct Case {
    const char* what;
    std::function<QFuture<QJsonObject>(const QJsonObject&)> reply;
  };
  const QList<Case> cases = {
      {"no shareUrl", [](const QJsonObject&) { return readyFuture(QJsonObject{{"expiresAt", "2030-01-01T00:00:00Z"}}); }},
      {"another refusal",
       [](const QJsonObject&) { return failedFuture<QJsonObject>(std::runtime_error("input is required")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    posted.clear();
    createChartShare = c.reply;
    view = open({chart().horoscope});
    ASSERT_NE(ask(view, "3"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted, QStringList{"Failed to create web link. Please try again."});
    drainEvents();
    EXPECT_TRUE(shownDialogs<TImportLinkCreatedDialog>().isEmpty());
  }
}
