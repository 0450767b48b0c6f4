/*
 * Builds and queries the record of who is signed in. A state is made from a user, its roles are
 * later exchanged through a copy, and the two rights checks read nothing but that role list, so
 * neither the status nor the guest flag affects their answer.
 */
#include "features/authentication/domain/bloc/authentication.state.h"

#include <algorithm>

QString toString(TAuthenticationStatus status) {
  switch (status) {
    case TAuthenticationStatus::authenticated: return QStringLiteral("TAuthenticationStatus.authenticated");
    case TAuthenticationStatus::unauthenticated: return QStringLiteral("TAuthenticationStatus.unauthenticated");
    case TAuthenticationStatus::pendingVerification: return QStringLiteral("TAuthenticationStatus.pendingVerification");
    case TAuthenticationStatus::loading: return QStringLiteral("TAuthenticationStatus.loading");
  }
  // Only a value outside the enumeration gets here; it yields a null string.
  return {};
}

TAuthenticationState TAuthenticationState::fromUser(const TUser& user, QList<TUserRole> roles) {
  const auto status = user.isEmpty() ? TAuthenticationStatus::unauthenticated : TAuthenticationStatus::authenticated;
  // The values are positional and must follow the struct's member order; the roles are kept even
  // for an empty user.
  return {status, user, false, std::move(roles), {}};
}

TAuthenticationState TAuthenticationState::copyWith(QList<TUserRole> newRoles) const {
  TAuthenticationState next = *this;
  next.roles = std::move(newRoles);
  return next;
}

bool TAuthenticationState::isAdmin() const {
  return std::any_of(roles.cbegin(), roles.cend(), [](const TUserRole& r) {
    return r.role == TUserRoleType::admin || r.role == TUserRoleType::owner;
  });
}

bool TAuthenticationState::hasAiChatAccess() const {
  return std::any_of(roles.cbegin(), roles.cend(), [](const TUserRole& r) {
    return r.role == TUserRoleType::tester || r.role == TUserRoleType::admin || r.role == TUserRoleType::owner;
  });
}
