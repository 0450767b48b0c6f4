/*
 * Turns backend error codes and table errors into texts for the user. fromCode looks the code up
 * through stringsForCode and falls back to showing the code itself, while fromException passes the
 * server's message on.
 */
#include "core/errors/supabase_auth_error.h"

#include "core/errors/supabase.exceptions.h"

std::optional<TSupabaseAuthErrorStrings> TSupabaseAuthError::stringsForCode(const QString& code) {
  using Traits = TStringsTraits<TSupabaseAuthErrorStrings>;
  // The index of the matching row is cast straight to the enum, so rows and values must share one
  // order starting at 0. The comparison is exact and case-sensitive.
  for (int i = 0; i < Traits::count; ++i)
    if (code == QLatin1String(Traits::rows[i].value)) return static_cast<TSupabaseAuthErrorStrings>(i);
  return std::nullopt;
}

TSupabaseAuthError TSupabaseAuthError::fromCode(const QString& code) {
  if (auto value = stringsForCode(code)) return TSupabaseAuthError(TTranslatable(*value));
  // An unknown code stays visible: "new_code" becomes "Error: new_code".
  return TSupabaseAuthError(asTranslatable(QStringLiteral("Error: ") + code));
}

TSupabaseAuthError TSupabaseAuthError::fromException(const TPostgrestException& error) {
  return TSupabaseAuthError(asTranslatable(error.message()));
}
