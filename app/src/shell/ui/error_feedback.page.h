// The bug-report page opened after a crash: as the route "/error-feedback" on narrow windows, inside a dialog
// (at most 600 wide) on wide ones. The user describes the bug, may leave a name and an address and may attach
// the screenshot taken at the crash (off unless the user switches it on). The report goes to the
// crash-reporting service linked to the crash event when a crash-report address is configured, else to the
// backend's feedback function; a report that could not be sent is told and the page stays with its texts.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

#include "core/crash_reporting/crash_reporting.h"
#include "core/locale/translatable.h"

#define T_ERROR_FEEDBACK_STRINGS(X)                                                                        \
  X(feedback_intro, "Oops! Something went wrong. You can help us improve the app by telling us what went wrong.", \
    "Hoppla! Etwas ist schiefgelaufen. Du kannst uns helfen, die App zu verbessern, indem du uns sagst, was "      \
    "passiert ist.")                                                                                       \
  X(report_a_bug, "Report a Bug", "Fehler melden")                                                         \
  X(send_bug_report, "Send Bug Report", "Fehlerbericht senden")                                            \
  X(please_type_in_something, "Please type in something", "Bitte gib etwas ein")                           \
  X(required, "(required)", "(erforderlich)")                                                              \
  X(your_name, "Your Name", "Dein Name")                                                                   \
  X(email_placeholder, "name@example.com", "name@beispiel.de")                                             \
  X(message_placeholder, "What's the bug? What did you expect?", "Was ist der Fehler? Was hast du erwartet?") \
  X(attach_screenshot, "Attach screenshot", "Bildschirmfoto anhängen")                                     \
  X(bug_report_not_sent, "The bug report could not be sent. Please try again.",                            \
    "Der Fehlerbericht konnte nicht gesendet werden. Bitte versuche es erneut.")

T_DECLARE_STRINGS(TErrorFeedbackStrings, T_ERROR_FEEDBACK_STRINGS)

class TSwitchControl;
class TTextField;

// "/error-feedback": the crash the report belongs to, the screenshot taken then and where to go afterwards.
struct TErrorFeedbackRoute {
  static constexpr std::string_view name = "error_feedback";
  QString associatedEventId;
  QByteArray screenshot;  // PNG bytes; empty without one
  QString returnLocation;
};

// Sends one bug report; the future fails when it did not arrive.
using TBugReportSender = std::function<QFuture<void>(const TUserFeedback& report)>;

// The crash-reporting service when it sends reports, else the backend's feedback function with the contact
// details and the crash's id written into the text.
QFuture<void> sendBugReport(const TUserFeedback& report);

class TErrorFeedbackPage : public QWidget {
  Q_OBJECT
 public:
  explicit TErrorFeedbackPage(TErrorFeedbackRoute route, TBugReportSender send = {}, QWidget* parent = nullptr);

  // Validates, sends and, once sent, goes back; an empty description only shows its error.
  void submit();
  // To the return location when there is one, else closes the dialog or pops the page.
  void goBack();

 private:
  TErrorFeedbackRoute m_route;
  TBugReportSender m_send;
  TTextField* m_name = nullptr;
  TTextField* m_email = nullptr;
  TTextField* m_message = nullptr;
  TSwitchControl* m_attach = nullptr;
  bool m_sending = false;
};
