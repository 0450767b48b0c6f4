/*
 * Keeps typed preferences in a map and mirrors them to a JSON file, where each value is stored
 * with the name of its type. initialize must fill the map first; before that, reads log an error
 * and give the default or nothing, and writes fail. The typed getters share one template that
 * throws on misuse, and they absorb that exception. The setters and remove go through put, which
 * saves a changed copy before replacing the map.
 */
#include "core/shared_preferences/shared_prefs.data_source.h"

#include "core/utils/app_paths.h"
#include "core/utils/async.h"
#include "core/utils/json_file.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>

namespace {

const char* typeNameOf(const TSharedPrefsDataSource::Value& value) {
  // The case numbers follow the order of the alternatives in Value, so the two must change
  // together. The names are written to the file, and fromJson matches on them: a renamed type
  // makes saved entries unreadable.
  switch (value.index()) {
    case 0: return "string";
    case 1: return "bool";
    case 2: return "int";
    case 3: return "double";
    default: return "string list";
  }
}

QJsonObject toJson(const TSharedPrefsDataSource::Value& value) {
  QJsonValue json;
  if (auto* s = std::get_if<QString>(&value)) json = *s;
  else if (auto* b = std::get_if<bool>(&value)) json = *b;
  else if (auto* i = std::get_if<qint64>(&value)) json = *i;
  else if (auto* d = std::get_if<double>(&value)) json = *d;
  else json = QJsonArray::fromStringList(std::get<QStringList>(value));
  // JSON has a single number type, so the name is what separates 2 as an int from 2 as a double:
  // the value is 2 in both entries, and only "type" differs.
  return {{QStringLiteral("type"), QString::fromLatin1(typeNameOf(value))}, {QStringLiteral("value"), json}};
}

std::optional<TSharedPrefsDataSource::Value> fromJson(const QJsonValue& entry) {
  const QString type = entry[QStringLiteral("type")].toString();
  const QJsonValue value = entry[QStringLiteral("value")];
  if (type == QLatin1String("string") && value.isString()) return value.toString();
  if (type == QLatin1String("bool") && value.isBool()) return value.toBool();
  // Both number types arrive as JSON doubles; the stored name picks the conversion.
  if (type == QLatin1String("int") && value.isDouble()) return value.toInteger();
  if (type == QLatin1String("double") && value.isDouble()) return value.toDouble();
  if (type == QLatin1String("string list") && value.isArray()) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
      // One item that is not text rejects the whole list instead of shortening it.
      if (!item.isString()) return std::nullopt;
      list << item.toString();
    }
    return list;
  }
  return std::nullopt;
}

}  // namespace

TSharedPrefsDataSource::TSharedPrefsDataSource(QString filePath)
    : m_filePath(filePath.isEmpty() ? TAppPaths::supportDir() + QStringLiteral("/shared_preferences.json")
                                    : std::move(filePath)) {}

QFuture<void> TSharedPrefsDataSource::initialize() {
  try {
    const QJsonObject root = readJsonObjectFile(m_filePath, QStringLiteral("Preferences file"));
    std::map<QString, Value> values;
    for (auto it = root.begin(); it != root.end(); ++it) {
      // An entry with an unknown type name or a mismatched value is skipped, and since save writes
      // only the map, it leaves the file at the next change.
      if (auto value = fromJson(it.value())) values.insert_or_assign(it.key(), *value);
      else logger().data().w(QStringLiteral("Skipping unreadable preference: ") + it.key());
    }
    // Set only after the whole file is processed, so an exception leaves the previous state,
    // including not initialised.
    m_values = std::move(values);
    return readyFuture();
  } catch (...) {
    return failedFuture<void>(std::current_exception());
  }
}

template <class T>
std::optional<T> TSharedPrefsDataSource::get(const QString& key, const char* typeName) const {
  QString error;
  if (!m_values) {
    error = QStringLiteral("The preferences store is not initialised");
  } else {
    auto it = m_values->find(key);
    // A missing key is an ordinary outcome: nothing is logged or thrown.
    if (it == m_values->end()) return std::nullopt;
    // Types are not converted: a stored qint64 asked for as a double fails with "The stored value
    // is a int, not a double".
    if (auto* value = std::get_if<T>(&it->second)) return *value;
    error = QStringLiteral("The stored value is a %1, not a %2")
                .arg(QLatin1String(typeNameOf(it->second)), QLatin1String(typeName));
  }
  logger().data().e(QStringLiteral("Could not get %1 from shared preferences: ").arg(QLatin1String(typeName)) + key);
  logger().data().e(error);
  throw std::runtime_error(error.toStdString());
}

std::optional<QString> TSharedPrefsDataSource::getString(const QString& key, std::optional<QString> defaultValue) const {
  try {
    auto value = get<QString>(key, "string");
    return value ? value : defaultValue;
  } catch (const std::exception&) {
    // get has already logged the reason, so the exception ends here.
    return defaultValue;
  }
}

std::optional<bool> TSharedPrefsDataSource::getBool(const QString& key) const {
  try {
    return get<bool>(key, "bool");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<qint64> TSharedPrefsDataSource::getInt(const QString& key) const {
  try {
    return get<qint64>(key, "int");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> TSharedPrefsDataSource::getDouble(const QString& key) const {
  try {
    return get<double>(key, "double");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QStringList TSharedPrefsDataSource::getStringList(const QString& key, const QStringList& defaultValue) const {
  try {
    return get<QStringList>(key, "string list").value_or(defaultValue);
  } catch (const std::exception&) {
    return defaultValue;
  }
}

QFuture<bool> TSharedPrefsDataSource::setString(const QString& key, const QString& value) { return put(key, Value(value)); }
QFuture<bool> TSharedPrefsDataSource::setBool(const QString& key, bool value) { return put(key, Value(value)); }
QFuture<bool> TSharedPrefsDataSource::setInt(const QString& key, qint64 value) { return put(key, Value(value)); }
QFuture<bool> TSharedPrefsDataSource::setDouble(const QString& key, double value) { return put(key, Value(value)); }
QFuture<bool> TSharedPrefsDataSource::setStringList(const QString& key, const QStringList& value) {
  return put(key, Value(value));
}
// An empty optional tells put to erase; erasing an unknown key still rewrites the file and answers
// true.
QFuture<bool> TSharedPrefsDataSource::remove(const QString& key) { return put(key, std::nullopt); }

QFuture<bool> TSharedPrefsDataSource::put(const QString& key, std::optional<Value> value) {
  try {
    if (!m_values) throw std::runtime_error("The preferences store is not initialised");
    std::map<QString, Value> next = *m_values;
    if (value) next.insert_or_assign(key, *value);
    else next.erase(key);
    save(next);  // the memory copy changes only once the file holds the new values
    m_values = std::move(next);
    return readyFuture(true);
  } catch (...) {
    return failedFuture<bool>(std::current_exception());
  }
}

void TSharedPrefsDataSource::save(const std::map<QString, Value>& values) const {
  QJsonObject root;
  for (const auto& [key, value] : values) root.insert(key, toJson(value));
  writeJsonObjectFile(m_filePath, root);
}
