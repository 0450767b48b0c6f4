// The preferences store: typed values (text, boolean, integer, real, list of texts) under text keys, kept in
// memory and written through to a JSON file in the application-support directory.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <variant>

class TSharedPrefsDataSource {
 public:
  using Value = std::variant<QString, bool, qint64, double, QStringList>;

  // An empty path means "shared_preferences.json" in the application-support directory.
  explicit TSharedPrefsDataSource(QString filePath = {});

  // Loads the file. A file that cannot be parsed is kept beside it as "<name>.corrupt" and the store starts empty.
  QFuture<void> initialize();
  bool isInitialized() const { return m_values.has_value(); }
  const QString& filePath() const { return m_filePath; }

  // Reads answer the stored value, else the default; a failed read (not initialised, another type) is logged.
  std::optional<QString> getString(const QString& key, std::optional<QString> defaultValue = std::nullopt) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  QStringList getStringList(const QString& key, const QStringList& defaultValue = {}) const;

  // Writes answer true once the file holds the value; a failure reaches the caller and leaves the store unchanged.
  QFuture<bool> setString(const QString& key, const QString& value);
  QFuture<bool> setBool(const QString& key, bool value);
  QFuture<bool> setInt(const QString& key, qint64 value);
  QFuture<bool> setDouble(const QString& key, double value);
  QFuture<bool> setStringList(const QString& key, const QStringList& value);
  QFuture<bool> remove(const QString& key);

 private:
  template <class T>
  std::optional<T> get(const QString& key, const char* typeName) const;
  QFuture<bool> put(const QString& key, std::optional<Value> value);
  void save(const std::map<QString, Value>& values) const;

  QString m_filePath;
  std::optional<std::map<QString, Value>> m_values;  // absent until initialize
};
