// The text forms of the accounts' enumerations: the enumeration's name, a point and the value's name.
#include <gtest/gtest.h>

#include "features/authentication/data/user_role/user_role.model.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/bloc/authentication.state.h"

// Compares the results of toString() for values of three enumerations with a table of literal
// texts.
TEST(AccountTextForms, EveryValueNamesItsEnumerationAndItself) {
  // The right column is written out and not derived from the left, so a changed separator or a
  // missing enumeration name shows up as a difference. The left column is computed while the table
  // is built.
  const std::pair<QString, const char*> cases[] = {
      {toString(TAuthenticationStatus::authenticated), "TAuthenticationStatus.authenticated"},
      {toString(TAuthenticationStatus::unauthenticated), "TAuthenticationStatus.unauthenticated"},
      {toString(TAuthenticationStatus::pendingVerification), "TAuthenticationStatus.pendingVerification"},
      {toString(TAuthenticationStatus::loading), "TAuthenticationStatus.loading"},
      {toString(TUserRoleType::admin), "TUserRoleType.admin"},
      {toString(TUserRoleType::tester), "TUserRoleType.tester"},
      {toString(TUserRoleType::owner), "TUserRoleType.owner"},
      {toString(TAuthenticationStrings::sign_in), "TAuthenticationStrings.sign_in"},
      {toString(TAuthenticationStrings::create_account_or_login_to_use_chat),
       "TAuthenticationStrings.create_account_or_login_to_use_chat"},
      {toString(TAuthenticationStrings::newsletter_subscribe), "TAuthenticationStrings.newsletter_subscribe"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong text.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, QString::fromLatin1(expected));
}
