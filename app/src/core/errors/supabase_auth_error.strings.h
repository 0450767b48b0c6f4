// Texts of the authentication service's error codes; each value is named exactly like its code.
#pragma once

#include "core/locale/translatable.h"

// Ties each error code to its English and German text. The row name is data as well as an
// identifier: stringsForCode compares it with the code received, so "otp_expired" finds its row,
// while a renamed or misspelt row would make the user see "Error: otp_expired" in English. Names
// must be unique, but texts need not be: hook_timeout and request_timeout read the same and stay
// separate rows because the lookup goes by name. Every line but the last ends in a backslash, and
// a // comment between rows would swallow the rows after it.
#define T_SUPABASE_AUTH_ERROR_STRINGS(X) \
  X(anonymous_provider_disabled, "Anonymous sign-ins are disabled.", "Anonyme Anmeldungen sind deaktiviert.") \
  X(bad_code_verifier, "Invalid code verification. Please try signing in again.", "Ungültige Code-Verifizierung. Bitte melde dich erneut an.") \
  X(bad_json, "Invalid request format.", "Ungültiges Anfrageformat.") \
  X(bad_jwt, "Invalid authentication token. Please sign in again.", "Ungültiger Authentifizierungstoken. Bitte melde dich erneut an.") \
  X(bad_oauth_callback, "Authentication callback error. Please try again.", "Authentifizierungs-Callback-Fehler. Bitte versuche es erneut.") \
  X(bad_oauth_state, "OAuth state error. Please try signing in again.", "OAuth-Status-Fehler. Bitte melde dich erneut an.") \
  X(captcha_failed, "Captcha verification failed. Please try again.", "Captcha-Überprüfung fehlgeschlagen. Bitte versuche es erneut.") \
  X(conflict, "A conflict occurred. Please try again.", "Ein Konflikt ist aufgetreten. Bitte versuche es erneut.") \
  X(email_address_not_authorized, "This email address is not authorized.", "Diese E-Mail-Adresse ist nicht autorisiert.") \
  X(email_conflict_identity_not_deletable, "Cannot unlink this identity due to email conflict.", "Diese Identität kann aufgrund eines E-Mail-Konflikts nicht entfernt werden.") \
  X(email_exists, "This email address is already in use.", "Diese E-Mail-Adresse wird bereits verwendet.") \
  X(email_not_confirmed, "Please confirm your email address before signing in.", "Bitte bestätige deine E-Mail-Adresse vor der Anmeldung.") \
  X(email_provider_disabled, "Email and password sign-ups are disabled.", "E-Mail- und Passwort-Registrierungen sind deaktiviert.") \
  X(flow_state_expired, "Authentication session expired. Please sign in again.", "Authentifizierungssitzung abgelaufen. Bitte melde dich erneut an.") \
  X(flow_state_not_found, "Authentication session not found. Please sign in again.", "Authentifizierungssitzung nicht gefunden. Bitte melde dich erneut an.") \
  X(hook_payload_over_size_limit, "Request payload too large.", "Anfrage-Payload zu groß.") \
  X(hook_timeout, "Request timed out. Please try again.", "Zeitüberschreitung der Anfrage. Bitte versuche es erneut.") \
  X(hook_timeout_after_retry, "Request timed out after multiple attempts. Please try again.", "Zeitüberschreitung der Anfrage nach mehreren Versuchen. Bitte versuche es erneut.") \
  X(identity_already_exists, "This identity is already linked to an account.", "Diese Identität ist bereits mit einem Konto verknüpft.") \
  X(identity_not_found, "Identity not found.", "Identität nicht gefunden.") \
  X(insufficient_aal, "Additional authentication required. Please complete MFA.", "Zusätzliche Authentifizierung erforderlich. Bitte führe die MFA durch.") \
  X(invite_not_found, "Invite expired or already used.", "Einladung abgelaufen oder bereits verwendet.") \
  X(invalid_credentials, "Invalid login credentials.", "Ungültige Anmeldedaten.") \
  X(manual_linking_disabled, "Manual account linking is disabled.", "Manuelle Kontoverknüpfung ist deaktiviert.") \
  X(mfa_challenge_expired, "MFA challenge expired. Please request a new one.", "MFA-Challenge abgelaufen. Bitte fordere eine neue an.") \
  X(mfa_factor_name_conflict, "An MFA factor with this name already exists.", "Ein MFA-Faktor mit diesem Namen existiert bereits.") \
  X(mfa_factor_not_found, "MFA factor not found.", "MFA-Faktor nicht gefunden.") \
  X(mfa_ip_address_mismatch, "MFA enrollment must be completed from the same IP address.", "MFA-Registrierung muss von derselben IP-Adresse abgeschlossen werden.") \
  X(mfa_verification_failed, "Invalid MFA code.", "Ungültiger MFA-Code.") \
  X(mfa_verification_rejected, "MFA verification rejected.", "MFA-Verifizierung abgelehnt.") \
  X(mfa_verified_factor_exists, "A verified phone factor already exists.", "Ein verifizierter Telefonfaktor existiert bereits.") \
  X(mfa_totp_enroll_disabled, "TOTP MFA enrollment is disabled.", "TOTP-MFA-Registrierung ist deaktiviert.") \
  X(mfa_totp_verify_disabled, "TOTP MFA verification is disabled.", "TOTP-MFA-Verifizierung ist deaktiviert.") \
  X(mfa_phone_enroll_disabled, "Phone MFA enrollment is disabled.", "Telefon-MFA-Registrierung ist deaktiviert.") \
  X(mfa_phone_verify_disabled, "Phone MFA verification is disabled.", "Telefon-MFA-Verifizierung ist deaktiviert.") \
  X(no_authorization, "Authorization required.", "Autorisierung erforderlich.") \
  X(not_admin, "Admin access required.", "Administratorzugriff erforderlich.") \
  X(oauth_provider_not_supported, "This OAuth provider is not supported.", "Dieser OAuth-Anbieter wird nicht unterstützt.") \
  X(otp_disabled, "One-time password sign-in is disabled.", "Einmal-Passwort-Anmeldung ist deaktiviert.") \
  X(otp_expired, "One-time password expired. Please try again.", "Einmal-Passwort abgelaufen. Bitte versuche es erneut.") \
  X(over_email_send_rate_limit, "Too many emails sent. Please wait before trying again.", "Zu viele E-Mails gesendet. Bitte warte, bevor du es erneut versuchst.") \
  X(over_request_rate_limit, "Too many requests. Please try again later.", "Zu viele Anfragen. Bitte versuche es später erneut.") \
  X(over_sms_send_rate_limit, "Too many SMS messages sent. Please wait before trying again.", "Zu viele SMS-Nachrichten gesendet. Bitte warte, bevor du es erneut versuchst.") \
  X(phone_exists, "This phone number is already in use.", "Diese Telefonnummer wird bereits verwendet.") \
  X(phone_not_confirmed, "Please confirm your phone number before signing in.", "Bitte bestätige deine Telefonnummer vor der Anmeldung.") \
  X(phone_provider_disabled, "Phone and password sign-ups are disabled.", "Telefon- und Passwort-Registrierungen sind deaktiviert.") \
  X(provider_disabled, "This authentication provider is disabled.", "Dieser Authentifizierungsanbieter ist deaktiviert.") \
  X(provider_email_needs_verification, "Please verify your email address.", "Bitte bestätige deine E-Mail-Adresse.") \
  X(reauthentication_needed, "Please reauthenticate to continue.", "Bitte authentifiziere dich erneut, um fortzufahren.") \
  X(reauthentication_not_valid, "Invalid reauthentication code.", "Ungültiger Reauthentifizierungscode.") \
  X(request_timeout, "Request timed out. Please try again.", "Zeitüberschreitung der Anfrage. Bitte versuche es erneut.") \
  X(same_password, "New password must be different from the current password.", "Neues Passwort muss sich vom aktuellen Passwort unterscheiden.") \
  X(saml_assertion_no_email, "No email address found in SAML response.", "Keine E-Mail-Adresse in SAML-Antwort gefunden.") \
  X(saml_assertion_no_user_id, "No user ID found in SAML response.", "Keine Benutzer-ID in SAML-Antwort gefunden.") \
  X(saml_entity_id_mismatch, "SAML entity ID mismatch.", "SAML-Entitäts-ID stimmt nicht überein.") \
  X(saml_idp_already_exists, "SAML identity provider already exists.", "SAML-Identitätsanbieter existiert bereits.") \
  X(saml_idp_not_found, "SAML identity provider not found.", "SAML-Identitätsanbieter nicht gefunden.") \
  X(saml_metadata_fetch_failed, "Failed to fetch SAML metadata.", "SAML-Metadaten konnten nicht abgerufen werden.") \
  X(saml_provider_disabled, "SAML authentication is disabled.", "SAML-Authentifizierung ist deaktiviert.") \
  X(saml_relay_state_expired, "SAML authentication session expired. Please try again.", "SAML-Authentifizierungssitzung abgelaufen. Bitte versuche es erneut.") \
  X(saml_relay_state_not_found, "SAML authentication session not found. Please try again.", "SAML-Authentifizierungssitzung nicht gefunden. Bitte versuche es erneut.") \
  X(session_not_found, "Session not found. Please sign in again.", "Sitzung nicht gefunden. Bitte melde dich erneut an.") \
  X(signup_disabled, "New account creation is currently disabled.", "Die Erstellung neuer Konten ist derzeit deaktiviert.") \
  X(single_identity_not_deletable, "Cannot remove the only identity from an account.", "Die einzige Identität eines Kontos kann nicht entfernt werden.") \
  X(sms_send_failed, "Failed to send SMS message.", "SMS konnte nicht gesendet werden.") \
  X(sso_domain_already_exists, "SSO domain already exists.", "SSO-Domain existiert bereits.") \
  X(sso_provider_not_found, "SSO provider not found.", "SSO-Anbieter nicht gefunden.") \
  X(too_many_enrolled_mfa_factors, "Maximum number of MFA factors reached.", "Maximale Anzahl an MFA-Faktoren erreicht.") \
  X(unexpected_audience, "Invalid request audience.", "Ungültige Anfrage-Audience.") \
  X(unexpected_failure, "An unexpected error occurred. Please try again.", "Ein unerwarteter Fehler ist aufgetreten. Bitte versuche es erneut.") \
  X(user_already_exists, "User already exists.", "Benutzer existiert bereits.") \
  X(user_banned, "This account is currently banned.", "Dieses Konto ist derzeit gesperrt.") \
  X(user_not_found, "User not found.", "Benutzer nicht gefunden.") \
  X(user_sso_managed, "This account is managed by SSO and cannot be modified.", "Dieses Konto wird über SSO verwaltet und kann nicht geändert werden.") \
  X(validation_failed, "Validation failed. Please check your input.", "Validierung fehlgeschlagen. Bitte überprüfe deine Eingabe.") \
  X(weak_password, "The password is too weak. Please choose a stronger password.", "Das Passwort ist zu schwach. Bitte wähle ein stärkeres Passwort.")

// Must stay below the list, whose name is passed unexpanded so that T_DECLARE_STRINGS can apply it
// to its own X. stringsForCode depends on the result: it walks the rows of TStringsTraits and
// casts the row index to a TSupabaseAuthErrorStrings value. The values therefore have to count up
// from 0 in list order: anonymous_provider_disabled is 0, bad_code_verifier 1 and bad_json 2. A
// value given a number of its own would turn a correctly matched code into the text of another
// row. Moving a row is harmless as long as both sides come from this one list.
T_DECLARE_STRINGS(TSupabaseAuthErrorStrings, T_SUPABASE_AUTH_ERROR_STRINGS)
