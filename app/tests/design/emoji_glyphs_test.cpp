// Texts with emoji (the staff screens' flags and people) draw real glyphs in both text faces, never the
// empty box of a missing glyph: the bundled emoji face stands behind them.
#include <QGlyphRun>
#include <QTextLayout>

#include "design_fixture.h"
#include "support/test_support.h"
#include "uikit/design/fonts.h"

namespace {

TEST(DesignFonts, EmojiInTextsHaveGlyphs) {
  TFonts::load();
  const TTextTheme& text = testDesign().lightTheme().textTheme;
  for (const TTextStyle* style : {&text.bodyMedium, &text.titleSmall}) {
    for (const QString sample : {QStringLiteral("🇺🇸 English"), QStringLiteral("🇩🇪 Preview (German)"), QStringLiteral("👥 Target Users (3)")}) {
      QTextLayout layout(sample, style->toFont());
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      int missing = 0;
      for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0 ? 1 : 0;
      EXPECT_EQ(missing, 0) << sample.toStdString() << " in " << style->fontFamily->toStdString();
    }
  }
}

}  // namespace
