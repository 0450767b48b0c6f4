/*
 * Stores each mail as an indented JSON file in one folder. An attachment is committed as a file of
 * its own first, and the JSON then names it, so whoever finds the JSON finds the attachment too. A
 * failed write throws std::runtime_error.
 */
#include "outbox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

TOutbox::TOutbox(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }

// The count is padded to four digits, not cut to them: 7 gives 0007, while 10000 keeps all five.
QString TOutbox::write(const TMail& mail) {
  // Read once, so the file name and created_at tell the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Several server processes may share one data folder: the process id keeps two mails written in the same
  // millisecond with the same count apart, so neither replaces the other.
  const QString base = QStringLiteral("%1-%2-%3-%4")
                           .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmsszzz")))
                           .arg(++m_counter, 4, 10, QLatin1Char('0'))
                           .arg(QCoreApplication::applicationPid())
                           .arg(mail.kind);
  QJsonObject o{{QStringLiteral("kind"), mail.kind},
                {QStringLiteral("to"), mail.to},
                {QStringLiteral("subject"), mail.subject},
                {QStringLiteral("text"), mail.text},
                {QStringLiteral("link"), mail.link},
                {QStringLiteral("language"), mail.language},
                {QStringLiteral("created_at"), now.toString(Qt::ISODateWithMs)}};
  // Without a reply address the key is absent, not empty; the attachment key follows the same
  // rule.
  if (!mail.replyTo.isEmpty()) o.insert(QStringLiteral("reply_to"), mail.replyTo);
  const QDir dir(m_folder);
  if (!mail.attachment.isEmpty()) {
    const QString name = base + QLatin1Char('-') + mail.attachmentName;
    QSaveFile attachment(dir.filePath(name));
    // QSaveFile writes to a temporary file and renames it on commit, so a short write leaves
    // nothing under the final name.
    if (!attachment.open(QIODevice::WriteOnly) || attachment.write(mail.attachment) != mail.attachment.size() ||
        !attachment.commit()) {
      throw std::runtime_error("cannot write the mail's attachment");
    }
    o.insert(QStringLiteral("attachment"), name);
  }
  const QString path = dir.filePath(base + QStringLiteral(".json"));
  QSaveFile file(path);
  const QByteArray bytes = QJsonDocument(o).toJson();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw std::runtime_error("cannot write the mail");
  }
  return path;
}
