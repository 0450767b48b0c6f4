// Texts of the accounts screens, prompts and account actions.
#pragma once

#include "core/locale/translatable.h"

// Each row is one text: its name, the English wording, the German wording. The list does nothing
// until a macro is passed in as X, which is then applied to every row. Neighbouring string
// literals join into one argument, as in the German text of pending_verification, and commas
// inside a literal do not split arguments. Each row but the last needs a backslash as the very
// last character of its line. A // comment between rows would swallow the rows after it, because
// lines are joined before comments are removed. The placeholder {email} is spelt alike in both
// languages.
#define T_AUTHENTICATION_STRINGS(X)                                                                                     \
  X(sign_in, "Sign in", "Anmelden")                                                                                     \
  X(sign_up, "Sign up", "Registrieren")                                                                                 \
  X(sign_out, "Sign out", "Abmelden")                                                                                   \
  X(email, "Email", "E-Mail")                                                                                           \
  X(password, "Password", "Passwort")                                                                                   \
  X(confirm_password, "Confirm password", "Passwort bestätigen")                                                        \
  X(welcome_title, "Welcome to Meridova", "Willkommen bei Meridova")                                                    \
  X(welcome_login, "Please sign in to your account", "Bitte melde dich bei deinem Konto an")                            \
  X(welcome_register, "Let's create an account", "Erstelle ein Konto")                                                  \
  X(pending_verification,                                                                                               \
    "An email has been sent to {email}. Please check your inbox and click the link to verify your email address.",     \
    "Eine E-Mail wurde an {email} gesendet. Bitte überprüfe dein Postfach und klicke auf den Link, um deine "           \
    "E-Mail-Adresse zu bestätigen.")                                                                                    \
  X(signup_failed, "Sign up failed", "Registrierung fehlgeschlagen")                                                    \
  X(signup_success, "Sign up successful", "Registrierung erfolgreich")                                                  \
  X(forgot_password, "Forgot password?", "Passwort vergessen?")                                                         \
  X(no_account, "Don't have an account?", "Du hast noch kein Konto?")                                                   \
  X(already_registered, "Already registered?", "Bereits registriert?")                                                  \
  X(register_now, "Register now for free", "Jetzt kostenlos registrieren")                                              \
  X(login_now, "Sign in now", "Jetzt anmelden")                                                                         \
  X(guest_login, "Continue without an account", "Ohne Konto fortfahren")                                                \
  X(local_data_copied, "Your local data has been copied to your account.",                                              \
    "Deine lokalen Daten wurden in dein Konto kopiert.")                                                                \
  X(local_data_deleted, "Your local data has been deleted.", "Deine lokalen Daten wurden gelöscht.")                    \
  X(reset_password_confirmation, "A password reset email will be sent to your email address.",                          \
    "Eine E-Mail zum Zurücksetzen des Passworts wird an deine E-Mail-Adresse gesendet.")                                \
  X(verification_email_sent, "Verification email sent.", "Bestätigungs-E-Mail gesendet.")                               \
  X(feedback_sent, "Thank you for your feedback!", "Vielen Dank für dein Feedback!")                                    \
  X(feedback_send_failed, "Could not send feedback. Please check your internet connection.",                            \
    "Feedback konnte nicht gesendet werden. Bitte überprüfe deine Internetverbindung.")                                 \
  X(feedback_preview_title, "Send feedback", "Feedback senden")                                                         \
  X(feedback_preview_text, "This screenshot is sent with your feedback.",                                               \
    "Dieser Screenshot wird mit deinem Feedback gesendet.")                                                             \
  X(feedback_send, "Send", "Senden")                                                                                    \
  X(create_account_or_login, "Create account or login", "Konto erstellen oder anmelden")                                \
  X(create_account_or_login_to_use_chat,                                                                                \
    "You need an account to use the AI chat. Create a free account now or sign in with your existing account.",        \
    "Du benötigst ein Konto, um den KI-Chat zu nutzen. Erstelle jetzt ein kostenloses Konto oder melde dich mit "       \
    "deinem bestehenden Konto an.")                                                                                     \
  X(newsletter_subscribe, "Keep me posted on updates, tips & new features",                                             \
    "Über Updates, Tipps und neue Funktionen informieren")

// The list is handed over by its bare name: a function-like macro without parentheses is not
// expanded here, so T_DECLARE_STRINGS can apply it with an X of its own. The first column becomes
// the identifier the code uses, for example TAuthenticationStrings::verification_email_sent in the
// account actions, and it is also part of the text form below. Renaming a row therefore changes
// both, and removing one breaks each place that names it at compile time.
T_DECLARE_STRINGS(TAuthenticationStrings, T_AUTHENTICATION_STRINGS)

// The text form: "TAuthenticationStrings.sign_in".
inline QString toString(TAuthenticationStrings value) { return TTranslatable(value).id(); }
