/*
 * Draws icons and circular badges into images and checks their colour, size and outline by reading
 * pixels back. Icons are tested as bare pixmaps and as widgets, where the theme supplies a colour
 * or size the caller leaves out. The theme mode comes from a property on the host widget, which is
 * set before the widgets under it are built.
 */
#include <QPainter>

#include "design_fixture.h"
#include "support/test_support.h"
#include "uikit/widgets/circle_icon.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "core/utils/app_paths.h"

namespace {

// Takes the widget at its current size and does not consult the size hint, so a caller that wants
// the hint resizes first.
QImage grabAsIs(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

int countPixels(const QImage& image, const std::function<bool(QRgb)>& match) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += match(image.pixel(x, y)) ? 1 : 0;
  return n;
}

TEST(Icons, NamedIconsDrawInTheirColour) {
  testDesign();
  const TIcon icons[] = {TIcon::nav_chart,    TIcon::nav_horoscopes, TIcon::nav_events, TIcon::nav_settings,
                         TIcon::nav_settings_selected, TIcon::nav_admin, TIcon::aspects, TIcon::feedback,
                         TIcon::transits,     TIcon::orbs,           TIcon::astro_clock, TIcon::ingress,
                         TIcon::movement,     TIcon::arrow_back,     TIcon::close};
  const QColor colour(0xFF5C5891);
  for (const TIcon& icon : icons) {
    const QImage image = icon.pixmap(colour, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    const int inked = countPixels(image, [](QRgb p) { return qAlpha(p) > 128; });
    EXPECT_GT(inked, 20) << (icon.iconGlyph() ? "glyph" : icon.assetPath().toStdString());
    // Nearly opaque pixels lie inside the shape and must have exactly the requested colour. Edge
    // pixels are left out, since rounding in premultiplied colours can shift a channel where alpha
    // is low.
    EXPECT_EQ(countPixels(image, [&](QRgb p) { return qAlpha(p) > 250 && QColor::fromRgba(p).rgb() != colour.rgb(); }), 0);
  }
  // Outlined and filled settings are different pictures.
  EXPECT_NE(TIcon::nav_settings.pixmap(colour, 24).toImage(), TIcon::nav_settings_selected.pixmap(colour, 24).toImage());
  // Unlike settings, this destination uses one picture for both states, so the two names must
  // compare equal.
  EXPECT_EQ(TIcon::nav_chart, TIcon::nav_chart_selected);
}

TEST(Icons, WidgetTakesTheThemesIconColourAndSizeWhenNotGiven) {
  TDesign& d = testDesign();
  QWidget host;
  host.setProperty("meridovaThemeMode", QStringLiteral("dark"));
  auto* themed = static_cast<TIconWidget*>(TIcon::close.build(std::nullopt, std::nullopt, &host));
  // The theme's icon colour is optional and is dereferenced here, so the dark theme has to define
  // one.
  EXPECT_EQ(themed->iconColor(), *d.darkTheme().iconTheme.color);
  EXPECT_EQ(themed->sizeHint(), QSize(24, 24));
  auto* given = static_cast<TIconWidget*>(TIcon::close.build(QColor(Qt::red), 40, &host));
  EXPECT_EQ(given->iconColor(), QColor(Qt::red));
  EXPECT_EQ(given->sizeHint(), QSize(40, 40));
}

TEST(CircleIcon, RingUpToTwentyAcrossAndRaisedAbove) {
  testDesign();
  QWidget host;
  host.setProperty("meridovaThemeMode", QStringLiteral("light"));
  TCircleIcon small(TIcon::close, nullptr, 12, 20, QColor(0xFF5C5891), Qt::white, 1, &host);
  TCircleIcon large(TIcon::close, nullptr, 16, 21, QColor(0xFF5C5891), Qt::white, 1, &host);
  EXPECT_TRUE(small.hasRing());
  EXPECT_FALSE(large.hasRing());
  EXPECT_EQ(small.sizeHint(), QSize(23, 23));  // 20 plus a ring of 1.5 on each side
  // The ring is in the surface colour, around the circle.
  const QImage ring = grabAsIs(small);
  // Column 11 is the middle of the 23 pixels. Row 0 falls in the ring; row 4 is past its width of
  // 1.5 and shows the circle, still above the icon in the centre.
  EXPECT_EQ(QColor::fromRgba(ring.pixel(11, 0)).rgb(), QColor(0xFFFFFEFF).rgb());
  EXPECT_EQ(QColor::fromRgba(ring.pixel(11, 4)).rgb(), QColor(0xFF5C5891).rgb());
  // The icon sits inside in its colour.
  EXPECT_GT(countPixels(grabAsIs(large), [](QRgb p) { return qAlpha(p) == 255 && qRed(p) > 240 && qGreen(p) > 240; }), 5);
}

TEST(CircleIcon, OutlinedCircleDefaultsToTwentyFourAcross) {
  TOutlinedCircle plain(Qt::red, Qt::blue);
  TOutlinedCircle sized(Qt::red, Qt::blue, 40);
  EXPECT_EQ(plain.sizeHint(), QSize(24, 24));
  EXPECT_EQ(sized.sizeHint(), QSize(40, 40));
  plain.resize(plain.sizeHint());
  const QImage image = grabAsIs(plain);
  // The centre shows the second colour, the fill; the middle of the top edge shows the first, the
  // outline.
  EXPECT_EQ(QColor::fromRgba(image.pixel(12, 12)).rgb(), QColor(Qt::blue).rgb());
  EXPECT_EQ(QColor::fromRgba(image.pixel(12, 0)).rgb(), QColor(Qt::red).rgb());
}

}  // namespace
