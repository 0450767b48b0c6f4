// One chart, one offset: the time bar (and title), the information panel, the report and the form show the
// offset the chart is cast with. A zone's offset reads "UTC +HH:MM", seconds dropped; only the birthplace's own
// mean time before standard time is noted as such, to the second where it has seconds.
#include "chart_screen/chart_screen_fixture.h"
#include "core/locale/localization.h"
#include "features/chart/ui/panels/chart_info.view.h"
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "features/pdf_report/pdf_report.h"
#include "uikit/widgets/text.widget.h"

namespace {

struct TChartOffsetCase {
  const char* what;
  TAstroDateTime moment;
  const char* zone;
  std::optional<double> longitude;  // none: the place is unknown
  const char* offset;
};

const TChartOffsetCase kChartOffsetCases[] = {
    {"Ulm before standard time", TAstroDateTime(1879, 3, 14, 11, 30), "Europe/Berlin", 10.0, "LMT +00:40"},
    {"Rome before year 1", TAstroDateTime(-43, 3, 15, 13, 13), "Europe/Rome", 12.5125, "LMT +00:50:03"},
    {"the zone's mean time without a place", TAstroDateTime(1879, 3, 14, 11, 30), "Europe/Berlin", std::nullopt,
     "UTC +00:53"},
    // Zones whose historic offsets have seconds, at their places.
    {"Helsinki mean time", TAstroDateTime(1910, 6, 1, 12, 0), "Europe/Helsinki", 24.94, "UTC +01:39"},
    {"Amsterdam summer time", TAstroDateTime(1930, 6, 1, 12, 0), "Europe/Amsterdam", 4.9, "UTC +01:19"},
    {"Dublin mean time", TAstroDateTime(1910, 6, 1, 12, 0), "Europe/Dublin", -6.26, "UTC -00:25"},
    {"Monrovia mean time", TAstroDateTime(1960, 6, 1, 12, 0), "Africa/Monrovia", -10.8, "UTC -00:44"},
    {"Berlin in summer time", TAstroDateTime(1990, 6, 15, 14, 30), "Europe/Berlin", 13.405, "UTC +02:00"},
    {"a half-hour zone", TAstroDateTime(1990, 1, 26, 10, 0), "Asia/Kolkata", 88.36, "UTC +05:30"},
    {"a half hour west", TAstroDateTime(1990, 1, 10, 8, 0), "America/St_Johns", -52.71, "UTC -03:30"},
    {"a fixed offset", TAstroDateTime(1879, 3, 14, 11, 30), "UTC +05:30", 10.0, "UTC +05:30"},
};

THoroscope chartOffsetBirth(const TChartOffsetCase& c) {
  return THoroscope({.name = c.what,
                     .timeStamp = c.moment,
                     .timezone = c.zone,
                     .location = c.longitude ? QStringLiteral("Somewhere") : QString(),
                     .latitude = c.longitude ? 45.0 : 0,
                     .longitude = c.longitude.value_or(0),
                     .locationUnknown = !c.longitude,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000")});
}

// The bar's moment with plain blanks (it keeps its parts together with no-break ones).
QString chartOffsetMoment(const TTransitTimerBar& bar) {
  return bar.infoBar()->momentText()->translatable().tr().replace(QChar(0x00A0), QLatin1Char(' '));
}

QStringList chartOffsetTexts(const QWidget& widget) {
  QStringList texts;
  for (const TText* text : widget.findChildren<TText*>()) texts << text->text();
  return texts;
}

class ChartOffset : public ChartScreenTest {
 protected:
  void SetUp() override {
    ChartScreenTest::SetUp();
    TLocalization::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  ~ChartOffset() override { TLocalization::setCurrent(m_before); }
  QLocale m_before = TLocalization::current();
};

TEST_F(ChartOffset, EveryPlaceShowsTheOffsetTheChartIsCastWith) {
  for (const TChartOffsetCase& c : kChartOffsetCases) {
    SCOPED_TRACE(c.what);
    const THoroscope birth = chartOffsetBirth(c);
    const QString suffix = QStringLiteral("  ") + QString::fromLatin1(c.offset);
    select(birth);

    // The bar's moment is written as the chart title's (chartDateTimeText).
    TTransitTimerBar bar(*horoscopeTimer, this->bar());
    EXPECT_TRUE(chartOffsetMoment(bar).endsWith(suffix)) << chartOffsetMoment(bar).toStdString();
    // A step keeps the place, so its mean time too.
    bar.timeControl()->stepForward();
    EXPECT_TRUE(chartOffsetMoment(bar).endsWith(suffix)) << chartOffsetMoment(bar).toStdString();

    const auto endsOne = [&suffix](const QStringList& texts) {
      return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.endsWith(suffix); });
    };
    const TChartInfoHoroscopeInfo info(birth);
    EXPECT_TRUE(endsOne(chartOffsetTexts(info))) << chartOffsetTexts(info).join(" | ").toStdString();

    const TPdfContentSelection dataOnly{.chart = false, .positionList = false, .aspectList = false, .aspectGrid = false,
                                        .weights = false};
    const TPdfPayload report =
        await(TPdfBuilder(chart(), dataOnly, pdfReportTheme(themes->state().themeList, themes->state().currentTheme)).collectPayload());
    ASSERT_TRUE(report.horoscopeData);
    EXPECT_TRUE(endsOne(report.horoscopeData->lines)) << report.horoscopeData->lines.join(" | ").toStdString();

    HoroscopeFormNotifier form;
    form.initEdit(birth);
    form.setValues(TLocalization::current());
    EXPECT_EQ(form.timezoneController().text().toStdString(), std::string(c.zone) + " (" + c.offset + ")");

  }
}

// The moment as the bar shows it, with plain blanks.
QString chartOffsetShown(const TTransitTimerBar& bar) {
  return bar.infoBar()->momentText()->text().replace(QChar(0x00A0), QLatin1Char(' '));
}

TEST_F(ChartOffset, TheTimeBarShowsTheWholeMomentInEachLanguage) {
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
    TLocalization::setCurrent(locale);
    select(chartOffsetBirth(kChartOffsetCases[1]));  // Caesar
    const QString offset = QStringLiteral("  LMT +00:50:03");

    // The desktop card grows where its moment does not fit its design width.
    QWidget chart;
    chart.resize(800, 600);
    TTransitTimerBar card(*horoscopeTimer, this->bar(), true, &chart);
    card.resize(card.sizeHint());  // as the chart screen's bottom row gives it
    chart.show();
    ASSERT_TRUE(waitUntil([&] { return card.offset() == 0; }, "the card in place"));
    EXPECT_TRUE(chartOffsetShown(card).endsWith(offset)) << chartOffsetShown(card).toStdString();
    EXPECT_LT(card.infoBar()->momentText()->height(), 2 * card.infoBar()->momentText()->fontMetrics().height());

    // A phone's strip breaks the line before the offset instead.
    QWidget phone;
    phone.resize(360, 600);
    TTransitTimerBar strip(*horoscopeTimer, this->bar(), false, &phone);
    strip.setGeometry(0, 0, 360, strip.heightForWidth(360));
    phone.show();
    ASSERT_TRUE(waitUntil([&] { return strip.offset() == 0; }, "the strip in place"));
    EXPECT_TRUE(chartOffsetShown(strip).endsWith(offset.trimmed())) << chartOffsetShown(strip).toStdString();
    EXPECT_FALSE(chartOffsetShown(strip).contains(QChar(0x2026)));
    EXPECT_GE(strip.infoBar()->momentText()->height(), 2 * strip.infoBar()->momentText()->fontMetrics().height());
  }
}

TEST_F(ChartOffset, AZoneChosenForAnUnknownPlaceShowsTheZonesOwnOffset) {
  HoroscopeFormNotifier form;
  form.initEdit(chartOffsetBirth(kChartOffsetCases[0]));
  form.setValues(TLocalization::current());
  form.locationUnknownChanged(true);
  form.timezoneChanged("Europe/Berlin");
  // Not the mean time of longitude 0, which the switch wrote into the coordinates.
  EXPECT_EQ(form.timezoneController().text().toStdString(), "Europe/Berlin (UTC +00:53)");
}

}  // namespace
