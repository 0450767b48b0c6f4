// The signed-in staff member's own access token, for diagnosis: shown masked with its user id and expiry;
// Copy puts the whole token on the clipboard. The token is never logged.
#pragma once

#include <QDateTime>
#include <optional>

#include "uikit/widgets/dialog.widget.h"

class TSessionTokenDialog : public TDialog {
  Q_OBJECT
 public:
  TSessionTokenDialog(QString token, QString userId, std::optional<QDateTime> expiresAt, QWidget* parent = nullptr);

  // The first and last characters around an ellipsis; short tokens are hidden whole.
  static QString maskedToken(const QString& token);
  void copy();

 private:
  QString m_token;
};

// Opens the dialog with the current session's token (empty without a session).
void showSessionTokenDialog(QWidget* context);
