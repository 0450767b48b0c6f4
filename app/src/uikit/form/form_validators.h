// Validators of form fields: a message to show, or nothing when the value is valid.
#pragma once

#include "core/locale/translatable.h"

#include <optional>

struct TFormValidators {
  // Local part, "@", labels of letters, digits and hyphens, a last label of at least two letters.
  static std::optional<TTranslatable> validateEmail(const QString& value);
  static std::optional<TTranslatable> validateConfirmPassword(const QString& value, const QString& password);
  static std::optional<TTranslatable> validateNumberOfCharacters(const QString& value, int min, int max);
  static bool isValidEmail(const QString& value);
};
