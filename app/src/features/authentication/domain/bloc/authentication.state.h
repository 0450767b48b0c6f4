// Who is working, and with which rights: the one record the whole application reads.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/authentication/data/user_role/user_role.model.h"
#include "data/supabase/user.model.h"

enum class TAuthenticationStatus { authenticated, unauthenticated, pendingVerification, loading };

// The text form: "TAuthenticationStatus.pendingVerification".
QString toString(TAuthenticationStatus status);

struct TAuthenticationState {
  TAuthenticationStatus status = TAuthenticationStatus::unauthenticated;
  TUser user;            // the empty user unless an account user is signed in
  bool isGuest = false;  // a guest is authenticated with the empty user
  QList<TUserRole> roles;
  // Only while a registration waits for its e-mail confirmation: the address the mail went to.
  std::optional<QString> pendingEmail;

  // Authenticated for a real user, else signed out; never a guest.
  static TAuthenticationState fromUser(const TUser& user, QList<TUserRole> roles = {});
  static TAuthenticationState signedOut() { return {}; }
  static TAuthenticationState guest() { return {TAuthenticationStatus::authenticated, {}, true, {}, {}}; }
  static TAuthenticationState loading() { return {TAuthenticationStatus::loading, {}, false, {}, {}}; }
  static TAuthenticationState pendingVerification(const QString& email) {
    return {TAuthenticationStatus::pendingVerification, {}, false, {}, email};
  }

  // Only the roles change; a pending state stays pending with its address.
  TAuthenticationState copyWith(QList<TUserRole> roles) const;

  // Admin or owner: the administration area.
  bool isAdmin() const;
  // Tester, admin or owner: the assistant chat.
  bool hasAiChatAccess() const;

  bool operator==(const TAuthenticationState&) const = default;
};
