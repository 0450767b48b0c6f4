// Texts of the account settings, the account prompts and the pages that finish what account mails start.
#pragma once

#include "core/locale/translatable.h"

// Each X() entry gives a name, the English text and the German text, in that order. The name is
// unquoted, so it must be a valid C++ identifier and occur once in the list. Every line except the
// last ends in a backslash, so an entry added at the end needs one on the line before it. A line
// comment inside would swallow the rest of the list, because lines are joined before comments are
// removed. Neighbouring literals are joined as they stand: the space closing "E-Mail-Änderung " is
// what parts it from "abzuschließen."
#define T_ACCOUNT_SETTINGS_STRINGS(X)                                                                                   \
  X(reset_password, "Reset Password", "Passwort zurücksetzen")                                                          \
  X(reset_password_enter_new, "Please enter your new password.", "Bitte gib dein neues Passwort ein.")                  \
  X(reset_password_success, "Your password has been successfully reset.",                                               \
    "Dein Passwort wurde erfolgreich zurückgesetzt.")                                                                   \
  X(reset_password_error, "There was an error resetting your password.",                                                \
    "Beim Zurücksetzen deines Passworts ist ein Fehler aufgetreten.")                                                   \
  X(reset_password_invalid_token, "Invalid or expired password reset link.",                                            \
    "Ungültiger oder abgelaufener Link zum Zurücksetzen des Passworts.")                                                \
  X(verify_email_change, "Change Email Address", "E-Mail-Adresse ändern")                                               \
  X(enter_new_email, "Please enter your new email address.", "Bitte gib deine neue E-Mail-Adresse ein.")                \
  X(email_change_success, "Your email address has been successfully changed.",                                          \
    "Deine E-Mail-Adresse wurde erfolgreich geändert.")                                                                 \
  X(email_change_error, "There was an error changing your email address.",                                              \
    "Beim Ändern deiner E-Mail-Adresse ist ein Fehler aufgetreten.")                                                    \
  X(email_change_invalid_token, "Invalid or expired email change link.",                                                \
    "Ungültiger oder abgelaufener Link zur E-Mail-Änderung.")                                                           \
  X(email_change_verification_sent, "Verification Email Sent", "Bestätigungs-E-Mail gesendet")                          \
  X(email_change_verification_message,                                                                                  \
    "A verification link has been sent to your new email address. Follow the link to complete the email change.",      \
    "Ein Bestätigungslink wurde an deine neue E-Mail-Adresse gesendet. Folge dem Link, um die E-Mail-Änderung "         \
    "abzuschließen.")                                                                                                   \
  X(verify_account_deletion, "Delete Account", "Konto löschen")                                                         \
  X(confirm_account_deletion,                                                                                           \
    "Do you really want to delete your account? Your account and all data stored in it will be deleted. This cannot "  \
    "be undone.",                                                                                                       \
    "Möchtest du dein Konto wirklich löschen? Dein Konto und alle darin gespeicherten Daten werden gelöscht. Das kann " \
    "nicht rückgängig gemacht werden.")                                                                                 \
  X(delete_account_success, "Your account has been successfully deleted.", "Dein Konto wurde erfolgreich gelöscht.")    \
  X(delete_account_error, "There was an error deleting your account.",                                                  \
    "Es ist ein Fehler beim Löschen deines Kontos aufgetreten.")                                                        \
  X(return_to_login, "Return to Login", "Zurück zum Login")                                                             \
  X(copy_local_data, "Copy Local Data", "Lokale Daten kopieren")                                                        \
  X(ask_copy_local_data_confirmation,                                                                                   \
    "Do you want to copy your local horoscopes, themes and configurations to your account?",                           \
    "Möchtest du deine lokalen Horoskope, Designs und Konfigurationen in dein Konto kopieren?")                         \
  X(notice_copy_or_delete_local_data, "You can copy or delete your local data at any time in the settings.",            \
    "Du kannst deine lokalen Daten jederzeit in den Einstellungen kopieren oder löschen.")

// The list macro is named without parentheses, so it is not expanded as an argument, and
// T_DECLARE_STRINGS can apply it with an X of its own. The list must be defined by this line. An
// entry is then used as a member, such as TAccountSettingsStrings::copy_local_data. One entry can
// serve several places: that one is both the row title and the dialog title on the account page,
// so a new wording changes both. Renaming an entry breaks the build wherever the old name is used,
// whereas swapped languages still compile and show up only on screen.
T_DECLARE_STRINGS(TAccountSettingsStrings, T_ACCOUNT_SETTINGS_STRINGS)
