// E-mails the hosted service would send are written here, one JSON file each, so a test or a person
// can read them and follow their links.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <atomic>

struct TMail {
  QString kind;  // signup, account_exists, recovery, email_change_request, email_change, deletion, feedback
  QString to;
  QString subject;
  QString text;
  QString link;
  QString language;
  QString replyTo;
  QByteArray attachment;  // written beside the mail when not empty
  QString attachmentName;
};

class TOutbox {
 public:
  explicit TOutbox(QString folder);
  // Writes the mail and returns the file's path. Any thread may write.
  QString write(const TMail& mail);
  const QString& folder() const { return m_folder; }

 private:
  QString m_folder;
  std::atomic<quint64> m_counter = 0;
};
