// What the user typed into the sign-in form and the form's switches.
#pragma once

#include <QString>
#include <optional>

#include "uikit/form/autovalidate_mode.h"

// Holds the sign-in form as one plain value that is replaced, not edited. initial() starts with
// empty texts, obscurePassword on and validation disabled. copyWith() derives the next state from
// the current one and leaves that one as it was, and the equality compares two such states field
// by field.
struct TLoginFormState {
  QString email;
  QString password;
  bool obscurePassword = true;
  TAutovalidateMode autovalidateMode = TAutovalidateMode::disabled;

  // The state of a fresh holder.
  static TLoginFormState initial() { return {}; }

  // An argument left at std::nullopt keeps the field, while a passed value replaces it even when
  // empty: copyWith(std::nullopt, QString()) clears the password and keeps the email. The order of
  // the arguments matters, since callers skip fields by position.
  TLoginFormState copyWith(std::optional<QString> email = std::nullopt, std::optional<QString> password = std::nullopt,
                           std::optional<bool> obscurePassword = std::nullopt,
                           std::optional<TAutovalidateMode> autovalidateMode = std::nullopt) const {
    TLoginFormState next = *this;
    if (email) next.email = *email;
    if (password) next.password = *password;
    if (obscurePassword) next.obscurePassword = *obscurePassword;
    if (autovalidateMode) next.autovalidateMode = *autovalidateMode;
    return next;
  }

  // A new field joins this comparison by itself, but copyWith() needs its own parameter and line
  // for it.
  bool operator==(const TLoginFormState&) const = default;
};
