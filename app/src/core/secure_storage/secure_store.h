// Where secrets are kept: the desktop's secret service, or a private file in the application-support directory.
#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <optional>

class TSecureStore {
 public:
  virtual ~TSecureStore() = default;
  virtual QString name() const = 0;
  // Absent when the key is not stored; a failure of the store fails the future.
  virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
  virtual QFuture<void> write(const QString& key, const QString& value) = 0;
  // Deleting a key that is not stored succeeds.
  virtual QFuture<void> remove(const QString& key) = 0;
};

// A JSON file readable and writable only by its owner (mode 0600), replaced atomically on every write.
class TFileSecureStore : public TSecureStore {
 public:
  // An empty path means "secure_storage.json" in the application-support directory.
  explicit TFileSecureStore(QString filePath = {});
  static QString defaultFilePath();

  QString name() const override;
  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;

  const QString& filePath() const { return m_filePath; }

 private:
  const QHash<QString, QString>& entries();
  void save(const QHash<QString, QString>& entries) const;

  QString m_filePath;
  std::optional<QHash<QString, QString>> m_entries;  // loaded on first use
};
