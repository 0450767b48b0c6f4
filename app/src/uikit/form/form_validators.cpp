/*
 * Checks field values rule by rule and returns the message of the first rule that fails. Emptiness
 * is tested first, so an empty e-mail is reported as required and not as invalid. Values are
 * judged as passed in, without trimming.
 */
#include "uikit/form/form_validators.h"

#include "core/locale/general.strings.h"

#include <QRegularExpression>

bool TFormValidators::isValidEmail(const QString& value) {
  static const QRegularExpression pattern(
      QStringLiteral("^[^\\s@]+@(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,}$"));
  return pattern.match(value).hasMatch();
}

std::optional<TTranslatable> TFormValidators::validateEmail(const QString& value) {
  if (value.isEmpty()) return TTranslatable(TValidatorStrings::email_required);
  if (!isValidEmail(value)) return TTranslatable(TValidatorStrings::email_invalid);
  return std::nullopt;
}

std::optional<TTranslatable> TFormValidators::validateConfirmPassword(const QString& value, const QString& password) {
  if (value.isEmpty()) return TTranslatable(TValidatorStrings::confirm_password_required);
  if (value != password) return TTranslatable(TValidatorStrings::confirm_password_invalid);
  return std::nullopt;
}

std::optional<TTranslatable> TFormValidators::validateNumberOfCharacters(const QString& value, int min, int max) {
  // An empty value passes even when min is above zero, so a required field needs a separate check.
  if (value.isEmpty()) return std::nullopt;
  // Both bounds are inclusive: with 3 and 5, lengths 3 to 5 pass and length 2 gives the minimum
  // message with the number 3.
  if (value.size() < min)
    return TTranslatable(TValidatorStrings::min_number_of_characters).applyArgs({{QStringLiteral("number"), min}});
  if (value.size() > max)
    return TTranslatable(TValidatorStrings::max_number_of_characters).applyArgs({{QStringLiteral("number"), max}});
  return std::nullopt;
}
