// What the user typed into the sign-up form and the form's switches.
#pragma once

#include <QString>
#include <optional>

#include "uikit/form/autovalidate_mode.h"

// Holds the sign-up form as one value, from which copyWith() makes changed copies while the
// original stays as it was. A fresh state has empty texts, obscurePassword on, no newsletter
// consent and validation disabled. Whether the two passwords match is not checked here, so a state
// may hold two different ones.
struct TRegisterFormState {
  QString email;
  QString password;
  QString confirmPassword;
  bool obscurePassword = true;
  bool newsletterConsent = false;
  TAutovalidateMode autovalidateMode = TAutovalidateMode::disabled;

  // The state of a fresh holder.
  static TRegisterFormState initial() { return {}; }

  // std::nullopt keeps a field and any other argument replaces it, so an empty QString clears a
  // text. Arguments go by position, and neighbours share a type: password and confirmPassword are
  // both strings, obscurePassword and newsletterConsent both bools. Swapping such a pair compiles
  // without complaint. A new parameter belongs at the end, or existing calls shift.
  TRegisterFormState copyWith(std::optional<QString> email = std::nullopt,
                              std::optional<QString> password = std::nullopt,
                              std::optional<QString> confirmPassword = std::nullopt,
                              std::optional<bool> obscurePassword = std::nullopt,
                              std::optional<bool> newsletterConsent = std::nullopt,
                              std::optional<TAutovalidateMode> autovalidateMode = std::nullopt) const {
    TRegisterFormState next = *this;
    if (email) next.email = *email;
    if (password) next.password = *password;
    if (confirmPassword) next.confirmPassword = *confirmPassword;
    if (obscurePassword) next.obscurePassword = *obscurePassword;
    if (newsletterConsent) next.newsletterConsent = *newsletterConsent;
    if (autovalidateMode) next.autovalidateMode = *autovalidateMode;
    return next;
  }

  // Compares all six fields, so a change to a switch alone makes two states unequal.
  bool operator==(const TRegisterFormState&) const = default;
};
