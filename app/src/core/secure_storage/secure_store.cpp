/*
 * Keeps secrets as one flat JSON object, loaded into a cached table on first use and rewritten
 * whole on each change. Changes are made to a copy, saved, and only then moved into the cache, so
 * an exception while saving leaves memory as it was. Exceptions raised inside read, write and
 * remove come back as failed futures instead of being thrown at the caller.
 */
#include "core/secure_storage/secure_store.h"

#include "core/utils/app_paths.h"
#include "core/utils/async.h"
#include "core/utils/json_file.h"

#include <QJsonObject>

TFileSecureStore::TFileSecureStore(QString filePath)
    : m_filePath(filePath.isEmpty() ? defaultFilePath() : std::move(filePath)) {}

QString TFileSecureStore::defaultFilePath() { return TAppPaths::supportDir() + QStringLiteral("/secure_storage.json"); }

QString TFileSecureStore::name() const { return QStringLiteral("file ") + m_filePath; }

const QHash<QString, QString>& TFileSecureStore::entries() {
  // After the first load the file is not read again, so outside edits go unseen by this instance.
  if (m_entries) return *m_entries;
  const QJsonObject root = readJsonObjectFile(m_filePath, QStringLiteral("Secure storage file"));
  QHash<QString, QString> loaded;
  // Values that are not text are left out here, and so also from the file at the next save.
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.value().isString()) loaded.insert(it.key(), it.value().toString());
  m_entries = std::move(loaded);
  return *m_entries;
}

void TFileSecureStore::save(const QHash<QString, QString>& entries) const {
  QJsonObject root;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) root.insert(it.key(), it.value());
  writeJsonObjectFile(m_filePath, root, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QFuture<std::optional<QString>> TFileSecureStore::read(const QString& key) {
  try {
    const auto& all = entries();
    auto it = all.constFind(key);
    return readyFuture(it == all.cend() ? std::optional<QString>() : std::optional<QString>(*it));
  } catch (...) {
    return failedFuture<std::optional<QString>>(std::current_exception());
  }
}

QFuture<void> TFileSecureStore::write(const QString& key, const QString& value) {
  try {
    QHash<QString, QString> next = entries();
    next.insert(key, value);
    save(next);
    m_entries = std::move(next);
    return readyFuture();
  } catch (...) {
    return failedFuture<void>(std::current_exception());
  }
}

QFuture<void> TFileSecureStore::remove(const QString& key) {
  try {
    // An absent key succeeds without rewriting the file.
    if (!entries().contains(key)) return readyFuture();
    QHash<QString, QString> next = entries();
    next.remove(key);
    save(next);
    m_entries = std::move(next);
    return readyFuture();
  } catch (...) {
    return failedFuture<void>(std::current_exception());
  }
}
