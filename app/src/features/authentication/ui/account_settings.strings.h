// Texts of the account settings, the account prompts and the pages that finish what account mails start.
#pragma once

#include "core/locale/translatable.h"

// Lists the account texts as a table, one X(key, English, German) row per text, for a macro passed
// in as X to expand. The declaration below the table applies it once, and dialogs then name a text
// by its key, as in TAccountSettingsStrings::reset_password. Longer texts are split into
// neighbouring literals that the compiler joins, so a piece must carry the space before the next
// word itself. Every row but the last ends in a backslash. A // comment between rows would swallow
// the rest of the table, because lines are joined before comments are removed.
#define T_ACCOUNT_SETTINGS_STRINGS(X)                                                                                   \
  X(title, "Account Settings", "Konto-Einstellungen")                                                                   \
  X(account_data, "Account Data", "Konto-Daten")                                                                        \
  X(local_data, "Local Data", "Lokale Daten")                                                                           \
  X(local_account, "Local Account", "Lokales Konto")                                                                    \
  X(copy_local_data_description, "Copy your local horoscopes and settings into your account",                           \
    "Kopiere deine lokalen Horoskope und Einstellungen in dein Konto")                                                  \
  X(copy_local_data_confirmation,                                                                                       \
    "This will copy all your local horoscopes, themes and configurations into your account. Already existing data "    \
    "will be skipped.",                                                                                                 \
    "Dies wird alle deine lokalen Horoskope, Designs und Konfigurationen in dein Konto kopieren. Bereits vorhandene "   \
    "Daten werden übersprungen.")                                                                                       \
  X(delete_local_data, "Delete Local Data", "Lokale Daten löschen")                                                     \
  X(delete_local_data_description, "Delete your local horoscopes and settings",                                         \
    "Lösche deine lokalen Horoskope und Einstellungen")                                                                 \
  X(delete_local_data_confirmation,                                                                                     \
    "This will delete all your local horoscopes, themes and configurations from your device.\n\nYour current data on " \
    "your account will not be affected.\n\nThis action cannot be undone.",                                             \
    "Dies wird alle deine lokalen Horoskope, Designs und Konfigurationen von deinem Gerät löschen.\n\nDeine aktuellen " \
    "Daten auf deinem Konto bleiben erhalten.\n\nDiese Aktion kann nicht rückgängig gemacht werden.")                  \
  X(delete_account, "Delete Account", "Konto löschen")                                                                  \
  X(delete_account_description, "Delete your account and all your data", "Lösche dein Konto und alle deine Daten")      \
  X(delete_account_confirmation, "Are you sure you want to delete your account? This action cannot be undone.",         \
    "Bist du sicher, dass du dein Konto löschen möchtest? Diese Aktion kann nicht rückgängig gemacht werden.")          \
  X(delete_account_email_confirmation,                                                                                  \
    "For security reasons, we will send a confirmation email with a link to complete the account deletion.",           \
    "Aus Sicherheitsgründen senden wir eine Bestätigungsmail mit einem Link zur Durchführung der Kontolöschung.")       \
  X(change_email, "Change Email", "E-Mail ändern")                                                                      \
  X(change_email_confirmation,                                                                                          \
    "We will send a verification link to your current email address. You'll then be able to enter your new email "    \
    "address.",                                                                                                         \
    "Wir senden einen Bestätigungslink an deine aktuelle E-Mail-Adresse. Dann kannst du deine neue E-Mail-Adresse "     \
    "eingeben.")                                                                                                        \
  X(newsletter, "Newsletter", "Newsletter")                                                                             \
  X(notifications_group, "Notifications", "Benachrichtigungen")                                                         \
  X(newsletter_description, "Keep me posted on updates, tips & new features",                                          \
    "Über Updates, Tipps und neue Funktionen informieren")                                                              \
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

// Keys become names in one scope, so each must be unique, though texts may repeat: delete_account
// and verify_account_deletion both read "Delete Account". Renaming a key breaks the code that uses
// it, while rewording a text does not. Similar keys serve different places: the prompt after
// sign-in takes ask_copy_local_data_confirmation, which is a question, whereas
// copy_local_data_confirmation states what the copying will do.
T_DECLARE_STRINGS(TAccountSettingsStrings, T_ACCOUNT_SETTINGS_STRINGS)
