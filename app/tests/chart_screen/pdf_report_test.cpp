// The chart report: its content for natal, house-less and transit charts, the document's pages and texts
// (read back with poppler's pdftotext where it is installed), saving, printing and the selection dialog.
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "astro/chart/place.h"
#include <QTemporaryDir>

#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/format/position_format.h"
#include "chart_screen/chart_screen_fixture.h"
#include "core/locale/localization.h"
#include "core/utils/timer.h"
#include "features/pdf_report/pdf_report.h"
#include "uikit/widgets/message_toast.widget.h"

namespace {

// Text of a PDF, pages separated by form feeds; empty when poppler is not installed.
QString pdfReportText(const QByteArray& pdf, bool layout = false) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (tool.isEmpty()) return {};
  QProcess process;
  QStringList arguments;
  // With -layout the tool keeps the columns of a page side by side, so the cells of one table row
  // end up on one line of text.
  if (layout) arguments << QStringLiteral("-layout");
  // The two dashes make the tool read the PDF from standard input and write the text to standard
  // output, so no temporary file is needed.
  arguments << QStringLiteral("-") << QStringLiteral("-");
  process.start(tool, arguments);
  process.write(pdf);
  // Signals the end of the input. Without it the tool would go on waiting for more data until the
  // deadline below.
  process.closeWriteChannel();
  process.waitForFinished(testDeadlineMs());
  return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfReportPageCount(const QByteArray& pdf) {
  // Each page object carries "/Type /Page" followed by a blank or line end; "/Pages" is the tree.
  int count = 0;
  // "/Type /Page" is 11 characters long, so the character at offset 11 follows the match. In
  // "/Type /Pages" it is the "s", and that match is not counted.
  for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
    if (pdf.mid(at + 11, 1) != "s") ++count;
  return count;
}

bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

// Gives the tests a report of the chart now shown, either as bare content through payload() or as
// a finished document through build(). Both take the theme from lightTheme(), so a theme or
// language has to be set before they are called.
class PdfReport : public ChartScreenTest {
 protected:
  void TearDown() override {
    // The current language is global, so a test that switched to German would otherwise pass it on
    // to the tests after it.
    TLocalization::setCurrent(QLocale(QLocale::English));
    ChartScreenTest::TearDown();
  }
  THoroscopeTheme lightTheme() const {
    return pdfReportTheme(themes->state().themeList, themes->state().currentTheme);
  }
  // Collects the content without making the document, which is enough for tests that look at
  // values. In the selections written as six flags, the third stands for the positions and the
  // sixth for the weights.
  TPdfPayload payload(TPdfContentSelection selection = {}) const {
    return await(TPdfBuilder(chart(), selection, lightTheme()).collectPayload());
  }
  // Makes the whole document. The worker argument replaces the way the background work is started;
  // left empty, the builder uses its own.
  TPdfReport build(TPdfContentSelection selection = {}, TPdfBuilder::WorkerStart worker = {}) const {
    return await(TPdfBuilder(chart(), selection, lightTheme(), std::move(worker)).build());
  }
  void showTransits() {
    chartNotifier->setTransitView();
    // The transit planets arrive some time after the switch. A report built before that would
    // still describe the natal chart.
    ASSERT_TRUE(waitForChart([](const TChartLoadedState& c) { return c.transitPlanets.has_value(); }));
  }
};

QStringList pdfReportGroupLabels(const TPdfPositionListPayload& positions) {
  QStringList labels;
  for (const auto& group : positions.factorGroups) labels << group.label;
  return labels;
}

}  // namespace

TEST_F(PdfReport, ANatalChartWithHousesHasEverySection) {
  select(chartScreenHoroscope("Anna Maria"));
  const TPdfPayload p = payload();
  EXPECT_EQ(p.title, "Anna Maria");
  EXPECT_EQ(p.subtitle, "Natal Chart");
  EXPECT_FALSE(p.regularFont.isEmpty());
  EXPECT_FALSE(p.boldFont.isEmpty());
  EXPECT_FALSE(p.logo.isEmpty());
  ASSERT_TRUE(p.horoscopeData);
  // The five lines are date, time, place, coordinates and time zone, which is why the place is at
  // index 2 and the zone at index 4.
  EXPECT_EQ(p.horoscopeData->lines.size(), 5);
  EXPECT_EQ(p.horoscopeData->lines[2], "Berlin");
  EXPECT_EQ(p.horoscopeData->lines[4], "Europe/Berlin");
  EXPECT_TRUE(p.horoscopeData->lines[3].contains("52° 31'"));

  ASSERT_TRUE(p.chartImage);
  // The size is read from the decoded image, so this also proves that the payload holds a valid
  // picture and not just some bytes.
  EXPECT_EQ(QImage::fromData(*p.chartImage).size(), QSize(2048, 2048));
  ASSERT_TRUE(p.aspectGrid);
  EXPECT_EQ(QImage::fromData(p.aspectGrid->image).width(), 1600);
  // In a natal chart the factors are set against themselves, so the grid has as many rows as
  // columns and its ratio is 1.
  EXPECT_DOUBLE_EQ(p.aspectGrid->ratio, 1);

  ASSERT_TRUE(p.positions);
  EXPECT_TRUE(p.positions->hasHouses);
  EXPECT_FALSE(p.positions->isTransit);
  EXPECT_TRUE(pdfReportGroupLabels(*p.positions).contains("Axis Points"));
  // The Sun is the first row of the first group. Other tests rely on this order when they pick the
  // Sun or, one row further, the Moon.
  const TPdfFactorRowPayload& sun = p.positions->factorGroups.first().rows.first();
  EXPECT_EQ(sun.name, "Sun");
  EXPECT_EQ(sun.signName, "Gemini");
  EXPECT_EQ(sun.positionText, formatPlanetPosition(TPlanet::sun().getPosition(chart().mainChartData)));
  EXPECT_FALSE(sun.transitSignName.has_value());
  ASSERT_TRUE(sun.houseSymbolPath.has_value());
  EXPECT_FALSE(sun.houseSymbolPath->isEmpty());
  ASSERT_TRUE(p.positions->houseGroup);
  EXPECT_EQ(p.positions->houseGroup->rows.size(), 12);

  ASSERT_TRUE(p.aspects);
  EXPECT_FALSE(p.aspects->rows.isEmpty());
  ASSERT_TRUE(p.weights);
  // One pair for each family of weights, holding a pie by sign and, where the chart has houses,
  // one by house.
  ASSERT_EQ(p.weights->pairs.size(), 4);
  EXPECT_EQ(p.weights->pairs[0].familyLabel, "Modalities");
  EXPECT_EQ(p.weights->pairs[3].familyLabel, "Polarities");
  for (const auto& pair : p.weights->pairs) {
    ASSERT_TRUE(pair.houseGroup);
    // Each slice of the pie needs its entry in the legend, so the two lists are of equal length.
    EXPECT_EQ(pair.signGroup.slices.size(), pair.signGroup.legend.size());
  }
  // Every icon a table uses is in the payload, each once.
  EXPECT_TRUE(p.icons.contains(sun.symbolPath));
  EXPECT_TRUE(p.icons.contains(sun.signSymbolPath));
  EXPECT_TRUE(p.icons.contains(p.aspects->rows.first().aspectSymbolPath));
}

TEST_F(PdfReport, AChartWithoutHousesHasNoAxisPointsHousesOrHousePies) {
  select(chartScreenHoroscope("Nowhere", THoroscopeType::natal, false));
  // Checks the premise first: if the chart had houses after all, the failures below would be
  // misleading.
  ASSERT_FALSE(chart().mainChartData.hasHouses());
  const TPdfPayload p = payload();
  ASSERT_TRUE(p.positions);
  EXPECT_FALSE(p.positions->hasHouses);
  EXPECT_FALSE(pdfReportGroupLabels(*p.positions).contains("Axis Points"));
  EXPECT_FALSE(p.positions->houseGroup);
  for (const auto& group : p.positions->factorGroups)
    for (const auto& row : group.rows) EXPECT_FALSE(row.houseSymbolPath.has_value());
  for (const auto& pair : p.weights->pairs) EXPECT_FALSE(pair.houseGroup);
  ASSERT_TRUE(p.horoscopeData);
  EXPECT_EQ(p.horoscopeData->lines.size(), 2);  // date and time only

  // The weights section still lays out: the sign pies with an empty right half.
  const TPdfDocumentLayout layout = layoutPdfReport(p);
  EXPECT_GE(layout.pages.size(), 4);
}

TEST_F(PdfReport, ATransitChartNamesTheTransitAndFillsTheTransitColumns) {
  select(chartScreenHoroscope("Ada"));
  showTransits();
  const TPdfPayload p = payload();
  ASSERT_TRUE(chart().transitHoroscope);
  // Trimmed because the transit's full name may be empty, and the blank after "Transits" would
  // then be left over.
  EXPECT_EQ(p.subtitle, ("Transits " + chart().transitHoroscope->getFullName()).trimmed());
  ASSERT_TRUE(p.positions);
  EXPECT_TRUE(p.positions->isTransit);
  const TPdfFactorRowPayload& sun = p.positions->factorGroups.first().rows.first();
  // Guards the dereferences below: these fields are optional and stay empty in a natal report.
  ASSERT_TRUE(sun.transitSignName && sun.transitPositionText && sun.transitSignSymbolPath);
  EXPECT_FALSE(sun.transitSignName->isEmpty());
  // The transit column comes from the secondary chart data, while the natal column comes from the
  // main data.
  EXPECT_EQ(*sun.transitPositionText, formatPlanetPosition(TPlanet::sun().getPosition(*chart().secondaryChartData)));
  EXPECT_TRUE(sun.transitHouseSymbolPath.has_value());
  // A transit grid: natal columns, transit rows.
  ASSERT_TRUE(p.aspectGrid);
  const auto& grid = chart().aspectGrid;
  // The ratio is rows divided by columns: 12 transit rows over 16 natal columns would give 0.75.
  // The cast to double is needed because dividing the two integers would cut this to 0.
  EXPECT_DOUBLE_EQ(p.aspectGrid->ratio, double(grid.transitItems.size()) / grid.natalItems.size());
}

TEST_F(PdfReport, OnlyWeightsCarriesOnlyTheWeightsAndTheirSymbols) {
  select(chartScreenHoroscope("Ada"));
  const TPdfPayload p = payload({false, false, false, false, false, true});
  // Sections that were not asked for are absent from the payload, not present and empty.
  EXPECT_FALSE(p.horoscopeData || p.chartImage || p.positions || p.aspects || p.aspectGrid);
  ASSERT_TRUE(p.weights);
  // Gathers the symbols from the legends themselves, so the expected set does not depend on how
  // the builder collects its icons. Entries without a symbol have an empty path and are left out.
  QSet<QString> legendPaths;
  for (const auto& pair : p.weights->pairs)
    for (const auto* group : {&pair.signGroup, &*pair.houseGroup})
      for (const auto& item : group->legend)
        if (!item.symbolPath.isEmpty()) legendPaths << item.symbolPath;
  // The sets must be equal, so a missing icon fails the test and so does one that belongs to a
  // section not selected.
  EXPECT_EQ(QSet<QString>(p.icons.keyBegin(), p.icons.keyEnd()), legendPaths);

  // One section: the weights alone, starting on the first page.
  const TPdfDocumentLayout layout = layoutPdfReport(p);
  ASSERT_FALSE(layout.pages.isEmpty());
  // Block 0 is the page header, so block 1 is the first piece of content.
  EXPECT_EQ(layout.pages.first().blocks[1].kind, "title");
  EXPECT_EQ(layout.pages.first().blocks[1].text, "Weights");
}

TEST_F(PdfReport, TheReportIsDrawnInTheLightThemeWhileTheAppShowsADarkOne) {
  const auto& list = themes->state().themeList;
  const auto dark = std::find_if(list.begin(), list.end(), [](const THoroscopeTheme& t) { return !t.isLight(); });
  // The iterator is dereferenced below, so the test has to stop here if the list has no dark
  // theme.
  ASSERT_NE(dark, list.end());
  EXPECT_TRUE(pdfReportTheme(list, *dark).isLight());
  EXPECT_EQ(pdfReportTheme({*dark}, *dark), *dark);  // no light theme: the current one
  // A recoloured light theme is drawn as the user sees it, not as the built-in.
  THoroscopeTheme recoloured = list.first();
  // Changes a copy. The list still holds the theme with its built-in colour, so magenta can come
  // only from the theme passed as the current one.
  TSign::aries().setColor(recoloured, Qt::magenta);
  EXPECT_EQ(TSign::aries().getColor(pdfReportTheme(list, recoloured)), QColor(Qt::magenta));

  // The dark theme is set before the chart is selected, and the check below makes sure that the
  // chart really is dark; otherwise a light report would prove nothing.
  await(themes->setCurrentTheme(*dark));
  select(chartScreenHoroscope("Ada"));
  ASSERT_FALSE(chart().horoscopeTheme.isLight());
  const TPdfPayload p = payload({false, false, false, false, false, true});
  const QColor fire = TElement::fire().getColor(lightTheme());
  const TPdfLegendItem& item = p.weights->pairs[1].signGroup.legend[0];
  // The payload stores each colour channel as a fraction from 0 to 1. Comparing through rgb()
  // brings both sides to 8 bits a channel, so tiny differences from the conversion do not count.
  EXPECT_EQ(QColor::fromRgbF(float(item.red), float(item.green), float(item.blue)).rgb(), fire.rgb());
}

TEST_F(PdfReport, TheDocumentFlowsOverNumberedPagesWithSelectableText) {
  select(chartScreenHoroscope("Anna Maria"));
  const TPdfReport report = build();
  ASSERT_TRUE(report.bytes.startsWith("%PDF-"));
  // The layout is computed a second time from the payload that came with the document, so its
  // pages and blocks can be checked against the real page count.
  const TPdfDocumentLayout layout = layoutPdfReport(report.payload);
  EXPECT_EQ(pdfReportPageCount(report.bytes), layout.pages.size());

  // Sections start on new pages in their order; nothing leaves the content area.
  QStringList firstBlocks;
  for (const auto& page : layout.pages) {
    // A page has at least a header, one block of content and a footer; a page without content
    // would fail here.
    ASSERT_GE(page.blocks.size(), 3);
    EXPECT_EQ(page.blocks.first().kind, "header");
    EXPECT_EQ(page.blocks.last().kind, "footer");
    // Leaves out the first and last block, as header and footer lie outside the content area. The
    // margin of 0.01 absorbs rounding in the coordinates.
    for (int i = 1; i + 1 < page.blocks.size(); ++i)
      EXPECT_TRUE(layout.contentArea.adjusted(-0.01, -0.01, 0.01, 0.01).contains(page.blocks[i].rect))
          << page.blocks[i].kind.toStdString() << " " << page.blocks[i].text.toStdString();
    // Kind and text are joined, so a section title such as "title:Weights" cannot be confused with
    // another block that has the same text.
    firstBlocks << page.blocks[1].kind + ":" + page.blocks[1].text;
  }
  EXPECT_EQ(firstBlocks.first(), "data:" + report.payload.horoscopeData->lines.first());
  EXPECT_TRUE(firstBlocks.contains("title:Positions"));
  EXPECT_TRUE(firstBlocks.contains("title:Aspect List"));
  EXPECT_TRUE(firstBlocks.contains("title:Aspectarium"));
  EXPECT_TRUE(firstBlocks.contains("title:Weights"));
  // A kept group (a subtitle with its table) never starts at a page's foot.
  for (const auto& page : layout.pages)
    EXPECT_NE(page.blocks[page.blocks.size() - 2].kind, "subtitle");

  // Skipping this late means that the checks of pages and blocks have already run, even where the
  // tool is not installed.
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  // The tool ends each page with a form feed, the last one too, so the empty part after it has to
  // be dropped.
  const QStringList pages = pdfReportText(report.bytes).split(u'\f', Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), layout.pages.size());
  const int count = int(pages.size());
  // For the first of five pages the pattern is "1 / 5" with optional blanks. The word boundaries
  // keep it from matching inside "11 / 5" or "1 / 50".
  for (int i = 0; i < count; ++i) {
    // pdftotext drops the narrow blanks around the slash.
    EXPECT_TRUE(pages[i].contains(QRegularExpression(QString("\\b%1 ?/ ?%2\\b").arg(i + 1).arg(count)))) << i;
    EXPECT_TRUE(pages[i].contains("Anna Maria")) << i;
    EXPECT_TRUE(pages[i].contains("Meridova")) << i;
  }
  const QString text = pages.join(u'\n');
  const TPdfFactorRowPayload& sun = report.payload.positions->factorGroups.first().rows.first();
  for (const QString& expected : {QString("Sun"), QString("Moon"), sun.positionText, QString("Gemini"),
                                  QString("Houses"), QString("Modalities"), QString("In House"), QString("Europe/Berlin")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
}

TEST_F(PdfReport, ATransitReportShowsBothPositionColumns) {
  select(chartScreenHoroscope("Ada"));
  showTransits();
  const TPdfReport report = build({false, false, true, false, false, false});
  const TPdfDocumentLayout layout = layoutPdfReport(report.payload);
  for (const auto& page : layout.pages)
    for (int i = 1; i + 1 < page.blocks.size(); ++i)
      EXPECT_TRUE(layout.contentArea.adjusted(-0.01, -0.01, 0.01, 0.01).contains(page.blocks[i].rect));
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  // Read with the layout kept, because the two positions have to be found on the same line of
  // text.
  const QString text = pdfReportText(report.bytes, true);
  const TPdfFactorRowPayload& moon = report.payload.positions->factorGroups.first().rows[1];
  // The natal and the transit position of a factor stand on the factor's line.
  const QString line = text.split(u'\n').filter("Moon").value(0);
  // If no line names the Moon, value(0) gives an empty string, and the checks fail without reading
  // past the end of the list.
  EXPECT_TRUE(line.contains(moon.positionText)) << line.toStdString();
  EXPECT_TRUE(line.contains(*moon.transitPositionText)) << line.toStdString();
}

TEST_F(PdfReport, GermanReportsSpeakGerman) {
  // Set before the payload is collected, because titles, labels and names are stored there as
  // finished text. TearDown sets English again.
  TLocalization::setCurrent(QLocale(QLocale::German));
  select(chartScreenHoroscope("Ada"));
  EXPECT_EQ(payload({true, false, false, false, false, false}).subtitle, "Grundhoroskop");
  // With transits the name column is narrow: long names wrap inside their cells.
  showTransits();
  const TPdfReport report = build({true, false, true, false, true, true});
  EXPECT_EQ(report.payload.positions->title, "Positionen");
  EXPECT_EQ(report.payload.positions->factorGroups.first().label, "Planeten");
  EXPECT_EQ(report.payload.positions->factorGroups.first().rows.first().name, "Sonne");
  EXPECT_EQ(report.payload.aspectGrid->title, "Aspektarium");
  EXPECT_EQ(report.payload.weights->pairs[0].familyLabel, "Impulse");
  EXPECT_EQ(report.payload.weights->pairs[0].signGroup.label, "Im Zeichen");
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  const QString text = pdfReportText(report.bytes);
  // The literals are decoded as UTF-8 because of the umlaut in "Häuser"; finding it also shows
  // that such letters can be read back from the document.
  for (const char* expected : {"Positionen", "Sonne", "Zwillinge", "Häuser", "Gewichtungen", "Elemente", "Mondknoten"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// The year -43 counts a year 0, which is 1 BCE, and so means 44 BCE. One missing body must not
// stop the report: its row carries a message in place of the position, and the other sections are
// still made.
TEST_F(PdfReport, ABodyOutsideTheEphemerisSaysSoAndTheRestOfTheReportStands) {
  // Caesar: the ephemeris files cover no asteroid at 44 BCE.
  select(THoroscope({.name = QStringLiteral("Caesar"), .timeStamp = TAstroDateTime(-43, 3, 15, 13, 13),
                     .timezone = QStringLiteral("Europe/Rome"), .location = QStringLiteral("Rome"), .latitude = 41.8933,
                     .longitude = 12.4829, .timeUnknown = false, .locationUnknown = false}));
  const TChartData& natal = chart().mainChartData;
  // Both premises are needed: one body outside the range and one inside it, so that the two kinds
  // of row really occur.
  ASSERT_FALSE(TAsteroid::chiron().isValid(natal));
  ASSERT_TRUE(TPlanet::sun().isValid(natal));
  const TPdfReport report = build();
  ASSERT_TRUE(report.bytes.startsWith("%PDF-"));
  ASSERT_TRUE(report.payload.positions && report.payload.aspects && report.payload.weights && report.payload.chartImage);
  QStringList outside, names;
  for (const auto& group : report.payload.positions->factorGroups)
    for (const auto& row : group.rows) {
      names << row.name;
      if (row.positionText == "Outside the ephemeris range") {
        outside << row.name;
        EXPECT_TRUE(row.signName.isEmpty()) << row.name.toStdString();
        // The path may be absent or present and empty; value_or treats both as no house.
        EXPECT_TRUE(row.houseSymbolPath.value_or(QString()).isEmpty()) << row.name.toStdString();
      } else {
        EXPECT_FALSE(row.signName.isEmpty()) << row.name.toStdString();
      }
    }
  // Each body the chart lacks, and only those.
  QStringList lacking;
  // Works out the expected names from the chart data and not from the report. Bodies that the
  // table does not list are passed over, since they cannot have a row with the message.
  for (const TLuminary* luminary : TLuminary::instances())
    if (!luminary->isValid(natal) && names.contains(luminary->name().tr())) lacking << luminary->name().tr();
  EXPECT_TRUE(outside.contains("Chiron")) << outside.join(", ").toStdString();
  // The two lists were filled in different orders, so they are sorted before being compared. As
  // lists, not sets, they would also differ if a body appeared twice.
  outside.sort();
  lacking.sort();
  EXPECT_EQ(outside, lacking);
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
  const QString text = pdfReportText(report.bytes);
  EXPECT_TRUE(text.contains("Outside the ephemeris range"));
  EXPECT_TRUE(text.contains("Aspect List"));
}

TEST_F(PdfReport, WhenTheWorkerFailsTheUiThreadMakesTheSameDocument) {
  select(chartScreenHoroscope("Ada"));
  // Has to exist before the builds, so that it catches what they log.
  TLogCapture log;
  const TPdfContentSelection selection{true, false, true, false, false, true};
  const TPdfReport onWorker = build(selection);
  // This replacement throws when it is called and never returns a future, so the builder has to
  // handle a failure at the start of the work.
  const TPdfReport fallback =
      build(selection, [](const TPdfPayload&) -> QFuture<QByteArray> { throw std::runtime_error("no threads"); });
  EXPECT_TRUE(log.contains("falling back to main thread"));
  EXPECT_TRUE(log.contains("[PDF] Main-thread fallback done in"));
  // Pages and text are compared instead of bytes, because PDF files commonly record when they were
  // made.
  EXPECT_EQ(pdfReportPageCount(fallback.bytes), pdfReportPageCount(onWorker.bytes));
  if (havePdfToText()) EXPECT_EQ(pdfReportText(fallback.bytes), pdfReportText(onWorker.bytes));
}

TEST_F(PdfReport, ANameWithBlanksNamesTheFileAndTheJob) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {{"Anna Maria", "Anna_Maria"}, {"Ada", "Ada"}, {"a/b c", "a_b_c"}};
  // Blanks and slashes both become underscores. A slash left in "a/b c" would make the first part
  // a folder when the name is used as a path.
  for (const auto& c : cases)
    EXPECT_EQ(pdfReportBaseName({chartScreenHoroscope(c.name)}), c.expected) << c.name;
}

TEST_F(PdfReport, SavingWritesTheWholeFileOrNothingAndSaysWhy) {
  QTemporaryDir folder;
  const QString target = folder.filePath("Anna_Maria.pdf");
  // An empty result means success; a failure returns the reason as text.
  EXPECT_EQ(writePdfFile(target, "%PDF-1.6 whole"), std::nullopt);
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "%PDF-1.6 whole");

  // The folder "gone" is never created, so writing there has to fail.
  const QString missingFolder = folder.filePath("gone/Anna_Maria.pdf");
  const auto failure = writePdfFile(missingFolder, "%PDF-1.6");
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_FALSE(QFile::exists(missingFolder));

  // Through the page's action: the failure is shown and no file is left; a saved file is confirmed.
  select(chartScreenHoroscope("Anna Maria"));
  QWidget page;
  TMessageToast toast;
  QString suggested;
  QString path = missingFolder;
  TPdfReportActions actions{.chart = chartNotifier.get(), .themes = themes.get(), .toast = &toast};
  // Stands in for the file dialog. It captures path by reference, so the second run below can be
  // sent to another place without setting up the actions again.
  actions.chooseSavePath = [&](QWidget*, const QString& name) {
    suggested = name;
    return path;
  };
  // Stands in for the selection dialog: it starts the build at once with a single section and
  // hands the report back wrapped in a QVariant.
  actions.showSelection = [](QWidget*, auto build) {
    return build(TPdfContentSelection{true, false, false, false, false, false}).then([](const TPdfReport& report) {
      return QVariant::fromValue(report);
    });
  };
  await(actions.createPdf(&page, {chart().horoscope}));
  EXPECT_EQ(suggested, "Anna_Maria.pdf");
  EXPECT_FALSE(QFile::exists(missingFolder));
  // Exactly one message is shown, and the next check makes sure that it is not the confirmation.
  EXPECT_EQ(toast.shownToasts().size(), 1);
  EXPECT_FALSE(toast.isActive("File saved."));

  path = folder.filePath("report.pdf");
  await(actions.createPdf(&page, {chart().horoscope}));
  EXPECT_TRUE(toast.isActive("File saved."));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));
}

TEST_F(PdfReport, PrintingLaysTheSameReportOutOnThePrintersPages) {
  select(chartScreenHoroscope("Anna Maria"));
  QTemporaryDir folder;
  const QString output = folder.filePath("printed.pdf");
  QWidget page;
  TMessageToast toast;
  QString jobName;
  bool asked = false;
  TPdfReport built;
  TPdfReportActions actions{.chart = chartNotifier.get(), .themes = themes.get(), .toast = &toast};
  // Stands in for the print dialog. It sends the output to a PDF file, so the printed pages can be
  // read back, and returns true as if the user had accepted.
  actions.choosePrinter = [&](QWidget*, QPrinter& printer) {
    jobName = printer.docName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    asked = true;
    return true;
  };
  actions.showSelection = [&](QWidget*, auto build) {
    return build(TPdfContentSelection{true, true, true, false, false, false}).then([&](const TPdfReport& report) {
      // Keeps the report that was handed to the printing step, so the printed file can be compared
      // with it.
      built = report;
      return QVariant::fromValue(report);
    });
  };
  await(actions.print(&page, {chart().horoscope}));
  // Waits for the file itself, because the comparison below needs the finished output.
  ASSERT_TRUE(waitUntil([&] { return asked && QFile::exists(output); }));
  EXPECT_EQ(jobName, "Anna_Maria");
  QFile printed(output);
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  const QByteArray bytes = printed.readAll();
  EXPECT_EQ(pdfReportPageCount(bytes), pdfReportPageCount(built.bytes));
  if (havePdfToText()) EXPECT_EQ(pdfReportText(bytes), pdfReportText(built.bytes));
}

TEST_F(PdfReport, TheDialogBuildsOnlyWithASectionAndOffersARetryAfterAFailure) {
  TManualClock clock;
  int builds = 0;
  bool fail = true;
  TPdfContentSelection asked;
  // The build is a stub that counts its calls, remembers the selection and fails or succeeds by
  // the flag, which the test changes between the two attempts.
  TPdfContentSelectionDialog dialog([&](const TPdfContentSelection& selection) {
    ++builds;
    asked = selection;
    if (fail) return failedFuture<TPdfReport>(std::make_exception_ptr(std::runtime_error("broken")));
    return readyFuture(TPdfReport{{}, QByteArray("%PDF-")});
  });
  EXPECT_EQ(dialog.selection(), TPdfContentSelection{});
  dialog.setSelection({false, false, false, false, false, false});
  dialog.pressOk();
  EXPECT_FALSE(dialog.isGenerating());
  // Longer than the 60 ms that are enough to start a build further down, so a build that was
  // merely delayed would be noticed here.
  clock.advance(100);
  EXPECT_EQ(builds, 0);

  // One flag is cleared so that the selection differs from the default; a dialog that reset itself
  // after the failure would be found out.
  dialog.setSelection(TPdfContentSelection{}.copyWith(false));
  dialog.pressOk();
  // The dialog counts as generating as soon as OK is pressed, before the clock has moved.
  EXPECT_TRUE(dialog.isGenerating());
  clock.advance(60);
  ASSERT_TRUE(waitUntil([&] { return !dialog.isGenerating(); }));
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(dialog.hasError());
  EXPECT_EQ(dialog.selection(), TPdfContentSelection{}.copyWith(false));  // kept for the retry
  EXPECT_EQ(asked, dialog.selection());

  fail = false;
  dialog.pressOk();
  // The old error disappears when the retry begins, not when it has succeeded.
  EXPECT_FALSE(dialog.hasError());
  clock.advance(60);
  ASSERT_TRUE(waitUntil([&] { return builds == 2; }));
}
