// The settings map of a configuration or theme: text keys to values, in insertion order.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>

// One stored value. Records written here hold texts only; records read from JSON may hold booleans or
// numbers. The typed forms are read once on insertion, so the setting getters never parse on a read.
class TSettingValue {
 public:
  TSettingValue() = default;
  explicit TSettingValue(QVariant raw);

  const QVariant& raw() const { return m_raw; }
  bool isNull() const { return m_raw.isNull(); }
  bool isText() const { return m_flags & textFlag; }
  const QString& text() const { return m_text; }  // empty unless isText()

  // A boolean, or exactly the text "true" or "false".
  std::optional<bool> toBool() const {
    if (!(m_flags & boolFlag)) return std::nullopt;
    return bool(m_flags & boolValue);
  }
  // An integer, or a text of a decimal integer.
  std::optional<qint64> toInt() const {
    if (!(m_flags & intFlag)) return std::nullopt;
    return m_int;
  }
  // A finite number, or a text of one.
  std::optional<double> toDouble() const {
    if (!(m_flags & doubleFlag)) return std::nullopt;
    return m_double;
  }

  // Same kind and value: the text "1" is not the boolean true.
  bool operator==(const TSettingValue& other) const {
    return m_raw.typeId() == other.m_raw.typeId() && m_raw == other.m_raw;
  }

  // The stored text forms of the value kinds.
  static QString textOf(bool value);
  static QString textOf(qint64 value);
  static QString textOf(int value) { return textOf(qint64(value)); }
  // Shortest text that reads back to the same number, a whole number with ".0" ("10.0", "2.5").
  static QString textOf(double value);
  // The 32-bit ARGB number in decimal ("4278190080" for opaque black).
  static QString textOf(const QColor& color);

 private:
  enum : quint8 { textFlag = 1, boolFlag = 2, boolValue = 4, intFlag = 8, doubleFlag = 16 };
  QVariant m_raw;
  QString m_text;
  qint64 m_int = 0;
  double m_double = 0;
  quint8 m_flags = 0;
};

// Every key text gets a number, once per run, so that the getters look values up by number instead of
// hashing texts. Safe to use from any thread.
class TSettingKeys {
 public:
  static int intern(const QString& key);
  // The number of a key text, or -1 when no record ever used it.
  static int find(const QString& key);
  static QString text(int id);
};

// Values worked out from a record's settings (the chart's snapshots of a configuration or theme), one per
// type. Safe to use from any thread.
class TDerivedSettings {
 public:
  std::shared_ptr<const void> find(std::type_index type) const;
  void store(std::type_index type, std::shared_ptr<const void> value);
  void clear();

 private:
  mutable std::mutex m_mutex;
  QList<std::pair<std::type_index, std::shared_ptr<const void>>> m_values;
};

class TSettingsData {
 public:
  struct Entry {
    int keyId;
    QString key;
    TSettingValue value;
  };

  TSettingsData();
  TSettingsData(std::initializer_list<std::pair<QString, QVariant>> entries);

  // Sets the value under the key; a present key keeps its place.
  void insert(const QString& key, const QVariant& value);
  void insert(int keyId, const QVariant& value);
  const TSettingValue* find(int keyId) const {
    const qint32 slot = keyId >= 0 && keyId < m_slots.size() ? m_slots[keyId] : 0;
    return slot ? &m_entries[slot - 1].value : nullptr;
  }
  const TSettingValue* find(const QString& key) const { return find(TSettingKeys::find(key)); }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  // The raw value under the key, or an invalid variant.
  QVariant value(const QString& key) const;
  void clear();

  qsizetype size() const { return m_entries.size(); }
  bool isEmpty() const { return m_entries.isEmpty(); }
  const QList<Entry>& entries() const { return m_entries; }
  QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
  QList<Entry>::const_iterator end() const { return m_entries.cend(); }
  QStringList keys() const;

  QJsonObject toJson() const;
  static TSettingsData fromJson(const QJsonObject& object);

  // Same keys with equal values, in any order.
  bool operator==(const TSettingsData& other) const;

  // The value of type T worked out from these settings: made by `make` on first use and kept until the data
  // changes, shared with the data's copies (a record copied for a worker takes it along). A kept value that
  // does not `fit` (it was made for a record of another kind that held the same data) is made again.
  template <class T, class Make, class Fits>
  std::shared_ptr<const T> derived(Make make, Fits fits) const {
    if (m_derived) {
      if (auto kept = std::static_pointer_cast<const T>(m_derived->find(typeid(T))); kept && fits(*kept)) return kept;
    }
    std::shared_ptr<const T> made = make();
    if (m_derived) m_derived->store(typeid(T), made);
    return made;
  }

 private:
  void insert(int keyId, const QString& key, const QVariant& value);
  // Drops the derived values of this data; its copies keep theirs.
  void changed();

  QList<Entry> m_entries;
  // By key number: the entry's index + 1, or 0 when the record does not hold the key.
  QList<qint32> m_slots;
  // Shared by the copies until one of them changes.
  std::shared_ptr<TDerivedSettings> m_derived;
};
