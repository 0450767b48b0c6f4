// A failure of the backend's authentication or table interface, carried as a user text.
#pragma once

#include "core/errors/supabase_auth_error.strings.h"
#include "core/locale/translatable.h"

#include <optional>

class TPostgrestException;

class TSupabaseAuthError : public TTranslatableException {
 public:
  using TTranslatableException::TTranslatableException;

  // The text of the code's value of TSupabaseAuthErrorStrings; for an unknown code "Error: <code>" in English.
  static TSupabaseAuthError fromCode(const QString& code);
  // The table error's message as an English-only text.
  static TSupabaseAuthError fromException(const TPostgrestException& error);

  // The value of TSupabaseAuthErrorStrings named exactly like the code (searched in declaration order).
  static std::optional<TSupabaseAuthErrorStrings> stringsForCode(const QString& code);
};
