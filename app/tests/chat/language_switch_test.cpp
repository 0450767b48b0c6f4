// The assistant's pieces follow a switch of language while they are open, in both directions: a row of the
// history (its transit date) and the composer (its placeholder and the model button's tip) show after the
// switch what they show when made in the new language.
#include "chat/chat_fixture.h"
#include "core/locale/localization.h"
#include "features/chat/ui/chat.view.h"
#include "features/chat/ui/chat_history.view.h"
#include "support/language_switch.h"

namespace {

TEST(ChatLanguageSwitch, AHistoryRowAndTheComposerFollowTheSwitchAtOnce) {
  ensureChatDesign();
  const QLocale before = TLocalization::current();
  const TChat transit{"c1", "u", "h", "transit", "", QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                      QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC), true};
  const struct {
    const char* name;
    TLanguageSwitchScreen screen;
  } pieces[] = {
      {"history row", {[&] { return new TChatListItem(transit, false, {}, {}); }, {}, {420, 80}}},
      {"composer", {[] {
                      auto* composer = new TChatComposer([](const QString&) { return true; });
                      composer->setUseSmartModel(true);
                      return composer;
                    }, {}, {420, 120}}},
  };
  for (const auto& piece : pieces) EXPECT_EQ(textsMissedBySwitches(piece.screen), "") << piece.name;
  TLocalization::setCurrent(before);
}

}  // namespace
