// An event's name too long for its row at the list's width wraps onto a second line, which the row makes room
// for, instead of being cut; a short name keeps the one-line row.
#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "features/events/ui/events.page.h"
#include "support/test_support.h"
#include "uikit/design/design.h"
#include "uikit/widgets/widget_theme.h"

namespace {

TEST(EventListTile, ALongNameTakesASecondLineInsteadOfBeingCut) {
  TObject::ensureObjectsInitialized();
  if (!hasDesign()) {
    auto design = std::make_shared<TDesign>();
    setGlobalDesign(design);
    await(design->initialize());
  }
  constexpr int kWidth = 300;
  const int textWidth = kWidth - (16 + TEventListTile::kAvatarSize + 20) - 16;
  for (const QString name : {QStringLiteral("Moon"), QStringLiteral("Moon Conjunction Neptune"),
                             QStringLiteral("Mercury Sextile Jupiter")}) {
    QWidget list;
    auto* rows = new QVBoxLayout(&list);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* tile = new TEventListTile(THoroscope({.name = name, .timeStamp = TAstroDateTime(2026, 3, 1, 12, 0)}), std::nullopt, false,
                                    {}, {}, &list);
    rows->addWidget(tile);
    rows->addStretch(1);
    list.resize(kWidth, 600);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return tile->width() == kWidth; }, "the laid-out row"));

    const TThemeData& theme = TWidgetTheme::theme(tile);
    const QFontMetrics title(theme.textTheme.bodyLarge.toFont(tile->font()));
    const QFontMetrics subtitle(theme.textTheme.bodyMedium.toFont(tile->font()));
    const QRect wrapped = title.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, name);
    // The row's text box (6 above and below) holds the wrapped name and the date line below it.
    EXPECT_LE(wrapped.height() + 2 + subtitle.lineSpacing(), tile->height() - 12) << name.toStdString();
    if (title.horizontalAdvance(name) <= textWidth) EXPECT_EQ(tile->height(), 56) << name.toStdString();
  }
}

}  // namespace
