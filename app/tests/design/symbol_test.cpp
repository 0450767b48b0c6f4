/*
 * Follows an object's symbol from its source to painted pixels: a repository lookup, an image
 * widget coloured by the chart theme, and a round badge built around a sign. Widgets are rendered
 * into transparent images, and a colour counts as drawn when enough pixels come close to it. The
 * chart theme source is set through a static call and outlives a single widget, so the test that
 * sets it also clears it.
 */
#include <QPainter>

#include "design_fixture.h"
#include "uikit/image/image.repository.h"
#include "astro/chart/object.h"
#include "astro/settings/default_theme.h"
#include "support/test_support.h"
#include "uikit/widgets/circle_icon.widget.h"
#include "uikit/widgets/image.widget.h"

namespace {

// The number only has to differ from the one before: bump() raises it to signal a change, while
// the theme itself stays in the test's own variable.
class ThemeHolder : public TNotifier<int> {
 public:
  ThemeHolder() : TNotifier(0) {}
  void bump() { setState(state() + 1); }
};

QImage grabAtSizeHint(QWidget& widget) {
  widget.resize(widget.sizeHint());
  QImage image(widget.size(), QImage::Format_ARGB32);
  // With this fill and only DrawChildren passed to render(), pixels that nothing paints stay
  // transparent and are not counted as ink.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

int pixelsOf(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      {
        const QRgb p = image.pixel(x, y);
        // The three channel differences are added up. Against F26363, a pixel of F06565 is off by
        // 2 + 2 + 2 = 6 and counts; one that is off by 8 in each channel reaches 24 and does not.
        // The alpha bound leaves out faint edge pixels.
        if (qAlpha(p) > 100 && std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) +
                                       std::abs(qBlue(p) - colour.blue()) < 24)
          ++n;
      }
  return n;
}

TEST(SymbolImages, EveryObjectSymbolResolvesToAnImage) {
  testDesign();
  TObject::ensureObjectsInitialized();
  TImageRepository repository;
  const THoroscopeTheme theme = getDefaultHoroscopeThemeLight();
  for (const auto* object : TSymbolicObject::instances()) {
    for (const TSymbolSource& source : object->symbols()) {
      const TPicture picture = waitFor(repository.getSymbol(source)).result();
      EXPECT_FALSE(isEmptyPicture(picture)) << object->id().toStdString() << " " << source.value.toStdString();
    }
  }
  EXPECT_THROW(waitFor(repository.getSymbol({"home", TSymbolSourceType::icon})).waitForFinished(), std::exception);
}

TEST(SymbolImages, ObjectImageTakesTheThemeColourAndFollowsTheTheme) {
  testDesign();
  TObject::ensureObjectsInitialized();
  const TSymbolicObject& sun = dynamic_cast<const TSymbolicObject&>(TObject::get("sun"));
  const TSymbolicObject& house1 = dynamic_cast<const TSymbolicObject&>(TObject::get("house1"));
  ThemeHolder holder;
  THoroscopeTheme theme = getDefaultHoroscopeThemeLight();
  // The lambda reads the local theme by reference and the source points at the local holder, so it
  // has to be cleared before either goes out of scope.
  TImage::setChartThemeSource({&holder, [&] { return theme; }});

  std::unique_ptr<TImage> image(TImage::symbolicObject(nullptr, sun, 24));
  EXPECT_EQ(image->type(), TSymbolSourceType::asset);
  EXPECT_EQ(image->color(), QColor(0xFFF26363));
  EXPECT_EQ(image->realPath(), "assets/chart/planets/sun/sun_icon.png");  // small on a low-density screen
  EXPECT_GT(pixelsOf(grabAtSizeHint(*image), QColor(0xFFF26363)), 10);

  std::unique_ptr<TImage> house(TImage::symbolicObject(nullptr, house1, 48, std::nullopt, 2));
  EXPECT_EQ(house->type(), TSymbolSourceType::text);
  EXPECT_EQ(house->value(), "I");

  // A changed chart theme reaches the image without its parent rebuilding it.
  sun.setColor(theme, QColor(0xFF7D97ED));
  // The theme is a plain value, so altering it announces nothing; the holder's new state is the
  // signal.
  holder.bump();
  EXPECT_EQ(image->color(), QColor(0xFF7D97ED));
  EXPECT_GT(pixelsOf(grabAtSizeHint(*image), QColor(0xFF7D97ED)), 10);
  TImage::setChartThemeSource({});
}

TEST(SymbolImages, SignBadgeShowsTheSymbolOrAQuestionMark) {
  testDesign();
  TObject::ensureObjectsInitialized();
  const THoroscopeTheme theme = getDefaultHoroscopeThemeLight();
  const auto& leo = dynamic_cast<const TSymbolicObject&>(TObject::get("leo"));
  std::unique_ptr<TCircleIcon> badge(TCircleIcon::sign(QColor(0xFF5C5891), &leo, Qt::white, theme, 32, 20));
  auto* inner = badge->findChild<TImage*>();
  // Fatal on null because the next line dereferences the pointer.
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->value(), "assets/chart/signs/leo/leo_image.png");
  std::unique_ptr<TCircleIcon> unknown(TCircleIcon::sign(QColor(0xFF5C5891), nullptr, Qt::white, theme, 32, 20));
  EXPECT_EQ(unknown->findChild<TImage*>(), nullptr);
  EXPECT_NE(unknown->findChild<TIconWidget*>(), nullptr);
}

}  // namespace
