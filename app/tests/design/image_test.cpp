/*
 * Follows a picture from its catalogue path through loading and caching to the painted pixels. The
 * repository tests work on real asset files, and on a temporary copy where files are damaged or
 * removed, to tell a cached picture from a reloaded one. The painter tests draw onto small
 * transparent images and then examine single pixels or the bounding box of everything drawn. Each
 * repository is local to its test and starts with an empty cache.
 */
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "design_fixture.h"
#include "astro/chart/object.h"
#include "uikit/image/image.repository.h"
#include "uikit/image/image_path.enum.h"
#include "support/test_support.h"
#include "core/utils/app_paths.h"
#include "core/image/dynamic_image.h"
#include "uikit/image/image_painter.h"
#include "uikit/image/text_painter.h"

namespace {

// Bounding box of the pixels with any alpha.
QRect inkBounds(const QImage& image) {
  // Starts as a null rectangle, and uniting with one yields the other operand. An image without
  // any ink therefore returns a rectangle for which isEmpty() is true.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
  return box;
}

QImage canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  // A new QImage holds uninitialised memory; without the fill, inkBounds() would count random
  // pixels.
  image.fill(Qt::transparent);
  return image;
}

TEST(ImagePaths, CatalogueMatchesTheAssets) {
  const auto& values = TImagePaths::values();
  ASSERT_EQ(values.size(), 88);
  // The symbol sheet test below counts the same 59 pictures, so both numbers change together.
  EXPECT_EQ(std::count_if(values.begin(), values.end(), TImagePaths::isCanvasImage), 59);
  // Catalogue names and folders need not match: the moon uses the waxing picture, and the feminine
  // polarity shares the one of Venus.
  EXPECT_EQ(TImagePaths::path(TImagePath::planet_moon), "assets/chart/planets/moon_waxing/moon_waxing_image.png");
  EXPECT_EQ(TImagePaths::path(TImagePath::polarity_feminine), "assets/chart/planets/venus/venus_image.png");
  EXPECT_EQ(TImagePaths::path(TImagePath::quadrant_third), "assets/chart/quadrants/quadrant3/quadrant3_image.png");
  EXPECT_EQ(values.last(), TImagePath::astro_clock);
  for (TImagePath value : values) {
    const QString path = TImagePaths::path(value);
    EXPECT_TRUE(QFile::exists(TAppPaths::assetFile(path))) << path.toStdString();
    // Every symbol has its small variant and its picture variant beside it.
    if (path.startsWith("assets/chart/")) {
      EXPECT_TRUE(QFile::exists(TAppPaths::assetFile(QString(path).replace("_image.png", "_icon.png"))));
      EXPECT_TRUE(QFile::exists(TAppPaths::assetFile(QString(path).replace("_image.png", "_pic.png"))));
    }
  }
}

TEST(DynamicImage, RealPathPicksTheSmallVariantOnlyWhenSmallAndLowDensity) {
  const QString leo = "assets/chart/signs/leo/leo_image.png";
  const QString leoIcon = "assets/chart/signs/leo/leo_icon.png";
  struct Case {
    QString path;
    double ratio;
    std::optional<double> width;
    double height;
    QString expected;
  };
  // At ratio 1.0 the width decides when there is one: 20 by 48 gives the icon in spite of the
  // height. Without a width the height decides, with 20 small enough and 30 not. A ratio of 1.5
  // already rules the icon out, and a path without an icon variant comes back unchanged.
  const Case cases[] = {
      {leo, 1.0, 24, 24, leoIcon},
      {leo, 2.0, 24, 24, leo},
      {leo, 1.5, 24, 24, leo},
      {leo, 1.0, 48, 48, leo},
      {leo, 1.0, 20, 48, leoIcon},            // a small width is enough
      {leo, 1.0, std::nullopt, 20, leoIcon},  // no width, small height
      {leo, 1.0, std::nullopt, 30, leo},
      {"assets/general/placeholder.svg", 1.0, 10, 10, "assets/general/placeholder.svg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDynamicImage::getRealPath(c.path, c.ratio, c.width, c.height), c.expected)
        << c.ratio << " " << c.height;
  }
}

TEST(DynamicImage, PicksTheFirstEntryBelowTheRequestedSize) {
  QImage small(8, 8, QImage::Format_ARGB32), large(64, 64, QImage::Format_ARGB32);
  // No entries at all is allowed and gives an empty picture.
  EXPECT_TRUE(isEmptyPicture(TDynamicImage().getImage(10, 10, 1)));
  const TDynamicImage single = TDynamicImage::single(small);
  for (double size : {1.0, 50.0, 500.0}) EXPECT_EQ(std::get<QImage>(single.getImage(size, size, 1)).width(), 8);

  // The number in each entry is a limit that the width or height must exceed, and entries are
  // tried in the order given, so the larger limit comes first. The pictures are 64 and 8 pixels
  // wide, which lets the width tell which one was chosen.
  const TDynamicImage sizes({{100.0, large}, {10.0, small}});
  EXPECT_EQ(std::get<QImage>(sizes.getImage(20, 20, 1)).width(), 8);    // 100 is not below 20, 10 is
  EXPECT_EQ(std::get<QImage>(sizes.getImage(200, 5, 1)).width(), 64);   // below the width
  EXPECT_EQ(std::get<QImage>(sizes.getImage(5, 5, 1)).width(), 64);     // none qualifies: the first
  EXPECT_EQ(std::get<QImage>(sizes.getImage(20, 20, 2)).width(), 64);   // high density: the first at once
}

TEST(ImageRepository, PreloadsTheCanvasImagesAndServesThemFromTheCache) {
  // A copy, because the test deletes a picture further down.
  TAssetsCopy assets({"chart", "general"});
  TImageRepository repository;
  ASSERT_TRUE(waitFor(repository.preloadCanvasImages()).isFinished());
  for (TImagePath value : TImagePaths::values()) {
    // Checks both directions: canvas images are cached, and the others have not been loaded along
    // with them.
    EXPECT_EQ(repository.isCached(TImagePaths::path(value)), TImagePaths::isCanvasImage(value));
  }
  const QString sun = TImagePaths::path(TImagePath::planet_sun);
  const QImage first = std::get<QImage>(waitFor(repository.getImage(sun)).result());
  EXPECT_EQ(first.size(), QSize(128, 128));
  // Served without loading: the file is gone, the cached image is the same object.
  ASSERT_TRUE(QFile::remove(assets.file("chart/planets/sun/sun_image.png")));
  // Copies of a QImage share their cacheKey() until one is changed, while a freshly decoded image
  // gets a new one. Equal keys thus prove that nothing was decoded again.
  EXPECT_EQ(std::get<QImage>(waitFor(repository.getImage(sun)).result()).cacheKey(), first.cacheKey());

  // A vector picture keeps its natural size.
  const TPicture placeholder = waitFor(repository.getImage(TImagePaths::path(TImagePath::placeholder))).result();
  ASSERT_TRUE(std::holds_alternative<TVectorPicture>(placeholder));
  EXPECT_EQ(std::get<TVectorPicture>(placeholder).size, QSizeF(96, 96));
}

TEST(ImageRepository, MissingOrBrokenAssetsFailAndAreNotCached) {
  // Holds the signs only, so pictures from any other folder are missing.
  TAssetsCopy assets({"chart/signs"});
  QFile broken(assets.file("chart/signs/leo/leo_image.png"));
  // Opening for writing empties the file, so the valid picture is replaced by text: the file
  // exists but cannot be decoded.
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  TImageRepository repository;
  for (const QString path : {QStringLiteral("assets/chart/signs/leo/leo_image.png"),
                             QStringLiteral("assets/chart/nothing/nothing_image.png"),
                             QStringLiteral("assets/general/missing.svg")}) {
    auto future = waitFor(repository.getImage(path));
    // A failed load is stored in the future and thrown again here, not by getImage().
    EXPECT_THROW(future.waitForFinished(), TImageLoadError) << path.toStdString();
    EXPECT_FALSE(repository.isCached(path));
  }
  // Preloading fails with the first missing canvas image, although the images are decoded side by side.
  try {
    waitFor(repository.preloadCanvasImages()).waitForFinished();
    ADD_FAILURE() << "the preload succeeded";
  } catch (const TImageLoadError& error) {
    EXPECT_NE(QString::fromUtf8(error.what()).indexOf(TImagePaths::path(TImagePath::polarity_masculine)), -1) << error.what();
  }
  // Nothing after the failing image joins the cache.
  EXPECT_FALSE(repository.isCached(TImagePaths::path(TImagePath::planet_sun)));
}

TEST(ImageRepository, ASymbolIsFoundByItsSourcesNumberOnceCached) {
  TImageRepository repository;
  const TSymbolSource leo = TSymbolSource::asset("signs", "leo");
  const TSymbolSource sun = TSymbolSource::asset("planets", "sun");
  // The lookup goes by this number; two symbols sharing one would find each other's picture.
  ASSERT_GE(leo.number, 0);
  ASSERT_NE(leo.number, sun.number);
  // Looking up is not loading: a miss returns null and leaves the cache as it was.
  EXPECT_EQ(repository.findCachedSymbol(sun), nullptr);  // loads nothing
  EXPECT_FALSE(repository.isCached(sun.value));

  const QImage leoImage = std::get<QImage>(waitFor(repository.getImage(leo.value)).result());
  const QImage sunImage = std::get<QImage>(waitFor(repository.getImage(sun.value)).result());
  // Both are checked after both were loaded, so a second symbol that displaced the first would be
  // noticed.
  for (const auto& [source, image] : {std::pair{leo, leoImage}, std::pair{sun, sunImage}}) {
    const TDynamicImage* found = repository.findCachedSymbol(source);
    ASSERT_NE(found, nullptr) << source.value.toStdString();
    ASSERT_EQ(found->entries().size(), 1u);
    EXPECT_EQ(std::get<QImage>(found->entries().front().second).cacheKey(), image.cacheKey());
  }
  // Only asset sources with a number are looked up in the table.
  EXPECT_EQ(repository.findCachedSymbol(TSymbolSource::text("2")), nullptr);
  // The picture is cached under this very path, but a source made from the path alone has no
  // number and finds nothing.
  EXPECT_EQ(repository.findCachedSymbol(TSymbolSource{leo.value}), nullptr);
}

TEST(TextPainter, GlyphsFillTheSquareAndLongTextsShrinkToFit) {
  testDesign();  // the bundled body font
  // The temporary repository lives to the end of the whole expression, and so until the wait is
  // over.
  const QImage one = std::get<QImage>(waitFor(TImageRepository().getText("8")).result());
  EXPECT_EQ(one.size(), QSize(96, 96));
  const QRect glyph = inkBounds(one);
  EXPECT_GT(glyph.height(), 48);  // the line height (ascent and descent) is what limits one glyph
  EXPECT_NEAR(glyph.center().x(), 48, 3);

  const QString longText = "Sunshine Makransky";
  // The text may take 95 percent of the 96 pixel square, which is 91.2. The size found must fit,
  // and half a unit more must not, so it is the largest size to within that step.
  const double size = TTextPainter::calculateOptimalFontSize(longText);
  EXPECT_LE(TTextPainter::measure(longText, size).width(), 96 * 0.95);
  EXPECT_GT(TTextPainter::measure(longText, size + 0.5).width(), 96 * 0.95);
  const QRect ink = inkBounds(waitFor(TTextPainter::paintText(longText)).result());
  EXPECT_GT(ink.width(), 80);
  // Pixels run from 0 to 95, so at least one stays free on either side and no letter is cut off.
  EXPECT_GE(ink.left(), 1);
  EXPECT_LE(ink.right(), 94);
}

TEST(ImagePainter, ScreenFilterTurnsBlackIntoTheColourAndKeepsWhiteAndAlpha) {
  const QColor colour(0xFFF26363);
  // Screen blending is in * (1 - c) + 255 * c for each channel, with c the colour's share from 0
  // to 1. The factor sits on the diagonal and the constant in the fifth column. Green 0x63 gives
  // the constant 99: black becomes 99, and white becomes 156 + 99 = 255.
  const TColorMatrix m = TImagePainter::createScreenColorFilter(colour);
  EXPECT_NEAR(m[0][0], 1 - colour.redF(), 1e-6);
  EXPECT_NEAR(m[1][4], 255 * colour.greenF(), 1e-4);
  EXPECT_DOUBLE_EQ(m[3][3], 1.0);
  // This format stores colours without multiplying them by alpha, so the half-transparent pixel
  // can be compared with the full colour.
  QImage pixels(3, 1, QImage::Format_ARGB32);
  pixels.setPixel(0, 0, qRgba(0, 0, 0, 255));
  pixels.setPixel(1, 0, qRgba(255, 255, 255, 255));
  pixels.setPixel(2, 0, qRgba(0, 0, 0, 100));
  const QImage out = TColorFilter::fromMatrix(m).apply(pixels);
  EXPECT_EQ(out.pixel(0, 0), colour.rgba());
  EXPECT_EQ(out.pixel(1, 0), qRgba(255, 255, 255, 255));
  EXPECT_EQ(out.pixel(2, 0), qRgba(colour.red(), colour.green(), colour.blue(), 100));
}

TEST(ImagePainter, EveryCanvasSymbolIsDrawnTintedInAThemeColour) {
  TImageRepository repository;
  ASSERT_TRUE(waitFor(repository.preloadCanvasImages()).isFinished());
  const QColor colours[] = {QColor(0xFFF26363), QColor(0xFF93CD99), QColor(0xFF7D97ED), QColor(0xFF1C1B20)};
  const int cell = 48;
  const auto& values = TImagePaths::values();
  // Ten columns by six rows give 60 cells, enough for the 59 symbols.
  QImage sheet(cell * 10, cell * 6, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  int index = 0;
  for (TImagePath value : values) {
    if (!TImagePaths::isCanvasImage(value)) continue;
    const QColor colour = colours[index % 4];
    const TPicture picture = waitFor(repository.getImage(TImagePaths::path(value))).result();
    QImage image = canvas(cell);
    {
      // The block ends the painter before the image is read.
      QPainter painter(&image);
      // Leaves a margin of 4 pixels around the symbol, so that anything drawn outside the
      // rectangle shows up in the ink bounds.
      TImagePainter::paint(painter, colour, picture, QRectF(4, 4, cell - 8, cell - 8));
    }
    // Non-empty, inside the rectangle, and every solid pixel is in the colour.
    const QRect ink = inkBounds(image);
    EXPECT_FALSE(ink.isEmpty()) << TImagePaths::name(value).toStdString();
    EXPECT_TRUE(QRect(4, 4, cell - 8, cell - 8).contains(ink)) << TImagePaths::name(value).toStdString();
    int solid = 0, offColour = 0;
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        const QRgb p = image.pixel(x, y);
        // Smoothed edge pixels are skipped, since low alpha leaves too little precision to judge
        // their colour.
        if (qAlpha(p) < 250) continue;
        ++solid;
        if (std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) + std::abs(qBlue(p) - colour.blue()) > 12)
          ++offColour;
      }
    }
    EXPECT_GT(solid, 20) << TImagePaths::name(value).toStdString();
    // About one solid pixel in twenty may be off: with 200 solid pixels the limit is 11, so 10
    // pass. The added one keeps the limit above zero for small counts.
    EXPECT_LT(offColour, solid / 20 + 1) << TImagePaths::name(value).toStdString();
    // Symbol 37 goes to column 7 and row 3, at x 336 and y 144.
    QPainter(&sheet).drawImage((index % 10) * cell, (index / 10) * cell, image);
    ++index;
  }
  EXPECT_EQ(index, 59);
  // For a look by eye: MERIDOVA_SYMBOL_SHEET=/tmp/sheet.png design_tests
  const QString out = qEnvironmentVariable("MERIDOVA_SYMBOL_SHEET");
  if (!out.isEmpty()) sheet.save(out);
}

TEST(ImagePainter, TransparentKeepsOwnColoursAndVectorsBlendOnlyWhenNotWhite) {
  TImageRepository repository;
  // The test picture has four coloured quadrants: a transparent colour leaves them as they are.
  const TPicture test = waitFor(repository.getImage(TImagePaths::path(TImagePath::test))).result();
  QImage raster = canvas(32);
  {
    QPainter painter(&raster);
    // Without smoothing the quadrants keep hard edges. Each is 16 pixels wide, so the two points
    // read below lie well inside opposite quadrants.
    TImagePainter::paint(painter, Qt::transparent, test, QRectF(0, 0, 32, 32), TFilterQuality::none);
  }
  EXPECT_EQ(raster.pixel(4, 4), QColor(0xFFF26363).rgba());
  EXPECT_EQ(raster.pixel(28, 28), QColor(0xFFFFDF6D).rgba());

  // Contain fit: a square picture in a wide rectangle is centred and keeps its aspect ratio.
  QImage wide = canvas(64);
  {
    QPainter painter(&wide);
    // The height of 32 limits the square, and the spare width of 32 is split evenly, which puts
    // the left edge at 16.
    TImagePainter::paint(painter, Qt::transparent, test, QRectF(0, 16, 64, 32));
  }
  EXPECT_EQ(inkBounds(wide), QRect(16, 16, 32, 32));

  const TPicture placeholder = waitFor(repository.getImage(TImagePaths::path(TImagePath::placeholder))).result();
  // The picture is 96 units wide and drawn at 48, so y = 14 lands on 7, and one more pixel reaches
  // into the stroke. The multiplication has to come first: 48 / 96 alone is 0 in integers.
  const QPoint onStroke(24, 14 * 48 / 96 + 1);  // the frame's top edge
  QImage untinted = canvas(48), tinted = canvas(48);
  {
    QPainter a(&untinted), b(&tinted);
    // White means no tint for a vector picture, so this drawing is the reference for the other.
    TImagePainter::paint(a, Qt::white, placeholder, QRectF(0, 0, 48, 48));
    TImagePainter::paint(b, QColor(0xFF7D97ED), placeholder, QRectF(0, 0, 48, 48));
  }
  const QColor grey = QColor::fromRgba(untinted.pixel(onStroke));
  const QColor blue = QColor::fromRgba(tinted.pixel(onStroke));
  EXPECT_EQ(grey.hslSaturation(), 0);
  EXPECT_NEAR(grey.red(), 0x9E, 3);
  // The colour blend takes hue and saturation from the colour and keeps the picture's luminosity.
  EXPECT_NEAR(blue.hslHue(), QColor(0xFF7D97ED).hslHue(), 3);
  // These weights give the luminosity, which must still equal that of the untinted grey 0x9E.
  EXPECT_NEAR(0.3 * blue.red() + 0.59 * blue.green() + 0.11 * blue.blue(), 0x9E, 3);
  EXPECT_EQ(blue.alpha(), grey.alpha());
  EXPECT_EQ(inkBounds(tinted), inkBounds(untinted));
}

TEST(ImagePainter, RepaintsKeepEachColourSizeAndPlace) {
  // Finished pictures are kept between paints: the same picture in another colour, at another size or
  // shifted by a fraction of a pixel must still come out as asked.
  QImage square(64, 64, QImage::Format_ARGB32);
  // Tinting turns black into exactly the requested colour, so the centre pixel can be compared
  // without tolerance.
  square.fill(Qt::black);
  // One picture serves all cases, so a result kept from an earlier case could wrongly be reused.
  const TPicture picture(square);
  // The second row changes only the colour and the third the size. The last two shift by a
  // fraction: 8.4 rounds to 8 and 8.6 to 9, with the size still 16.
  const struct {
    QColor color;
    QRectF rect;
    QRect ink;
  } cases[] = {
      {QColor(0xFFF26363), {8, 8, 16, 16}, {8, 8, 16, 16}},
      {QColor(0xFF7D97ED), {8, 8, 16, 16}, {8, 8, 16, 16}},
      {QColor(0xFF7D97ED), {4, 4, 24, 24}, {4, 4, 24, 24}},
      {QColor(0xFF7D97ED), {8.4, 8.4, 16, 16}, {8, 8, 16, 16}},  // placed on whole pixels, not smeared
      {QColor(0xFF7D97ED), {8.6, 8.6, 16, 16}, {9, 9, 16, 16}},
  };
  for (const auto& c : cases) {
    QImage image = canvas(32);
    {
      QPainter painter(&image);
      TImagePainter::paint(painter, c.color, picture, c.rect);
    }
    EXPECT_EQ(inkBounds(image), c.ink) << c.rect.x() << " " << c.rect.width();
    EXPECT_EQ(QColor::fromRgba(image.pixel(c.ink.center())), c.color) << c.rect.x() << " " << c.rect.width();
  }
}

}  // namespace
