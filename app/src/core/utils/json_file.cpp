/*
 * Loads and stores single JSON objects as files. Reading treats a missing or damaged file as an
 * empty object and moves the damaged one aside, so the next write starts afresh; writing goes
 * through a temporary file that takes the old one's place only at the end.
 */
#include "core/utils/json_file.h"

#include "core/utils/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

QJsonObject readJsonObjectFile(const QString& path, const QString& what) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(("Could not read " + path + ": " + file.errorString()).toStdString());
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  // Closed before the rename below, because Windows does not rename a file that is open.
  file.close();
  if (document.isObject()) return document.object();
  const QString kept = path + QStringLiteral(".corrupt");
  // QFile::rename does not overwrite, so an earlier kept file has to go first; only the latest
  // damaged one survives.
  QFile::remove(kept);
  QFile::rename(path, kept);
  logger().data().e(what + QStringLiteral(" could not be read and was kept as ") + kept,
                    parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                 : QStringLiteral("not a JSON object"));
  return {};
}

void writeJsonObjectFile(const QString& path, const QJsonObject& object,
                         std::optional<QFileDevice::Permissions> permissions) {
  // The result is not checked here: if the directory is missing, opening the file fails and throws
  // below.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  // The order matters: each step runs only if the one before succeeded, and without commit()
  // QSaveFile discards its temporary file.
  const bool ok = file.open(QIODevice::WriteOnly) && (!permissions || file.setPermissions(*permissions)) &&
                  file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
  if (!ok) throw std::runtime_error(("Could not write " + path + ": " + file.errorString()).toStdString());
  if (permissions && QFile::permissions(path) != *permissions && !QFile::setPermissions(path, *permissions))
    throw std::runtime_error(("Could not set the permissions of " + path).toStdString());
}
