// Small JSON files of the application-support directory, read forgivingly and replaced atomically.
#pragma once

#include <QFileDevice>
#include <QJsonObject>
#include <QString>
#include <optional>

// The file's object; an empty object when the file does not exist. A file that is not a JSON object is kept
// beside it as "<path>.corrupt" (logged on the data channel as "<what> could not be read and was kept as …")
// and answers an empty object, so that a damaged file never blocks the program. An unreadable file throws.
QJsonObject readJsonObjectFile(const QString& path, const QString& what);

// Replaces the file at once (QSaveFile); the permissions, when given, hold before any content is written.
// Throws on failure, leaving the old file as it was.
void writeJsonObjectFile(const QString& path, const QJsonObject& object,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);
