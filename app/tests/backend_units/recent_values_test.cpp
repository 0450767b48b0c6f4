// What the server remembers of many accounts: past its capacity it forgets those it used least lately, a quarter at
// a time, never what was used just now (a crowd of new accounts used to wipe out all it knew at once).
#include <gtest/gtest.h>

#include "recent_values.h"

TEST(RecentValues, ACrowdOfNewKeysForgetsTheLeastRecentlyUsedOnly) {
  TRecentValues values(8);
  for (int i = 0; i < 8; ++i) values.set(QStringLiteral("old%1").arg(i), i);
  // Two of the old ones are used again: they are as recent as what comes next.
  values.set(QStringLiteral("old0"), 100);
  values.set(QStringLiteral("old1"), 101);
  for (int i = 0; i < 40; ++i) {
    values.set(QStringLiteral("new%1").arg(i), i);
    values.set(QStringLiteral("old0"), 100);
    EXPECT_LE(values.size(), 8);
    EXPECT_EQ(values.value(QStringLiteral("old0")), std::optional<qint64>(100)) << "forgotten while in use, after new" << i;
    EXPECT_EQ(values.value(QStringLiteral("new%1").arg(i)), std::optional<qint64>(i)) << "the newest forgotten at once";
  }
  EXPECT_FALSE(values.value(QStringLiteral("old1")).has_value());
  EXPECT_FALSE(values.value(QStringLiteral("new0")).has_value());
  EXPECT_GE(values.size(), 6);  // a quarter at a time, not all at once
}
