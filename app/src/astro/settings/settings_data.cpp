/*
 * Reads raw variants once into boolean, integer and double forms and keeps them in insertion order
 * under key numbers shared by the whole process. A text key is turned into a number by the
 * interning table, the number indexes a slot list, and the slot leads to the entry. Insertion and
 * clearing first drop or detach the derived values, which copies of the data may share. Locks
 * guard the key table and the derived values, but not the entries and slots.
 */
#include "astro/settings/settings_data.h"

#include <QHash>
#include <QJsonValue>
#include <QReadWriteLock>
#include <cmath>
#include <limits>

#include "core/utils/extensions/color.extension.h"

namespace {
bool isIntegerType(int typeId) {
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

// A JSON number without fraction may arrive as a double; it still counts as an integer.
std::optional<qint64> integralDouble(double d) {
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  // These bounds lie just inside the qint64 range (about 9.22e18), because converting a double
  // outside it is undefined.
  if (d < -9.2e18 || d > 9.2e18) return std::nullopt;
  return qint64(d);
}
}  // namespace

TSettingValue::TSettingValue(QVariant raw) : m_raw(std::move(raw)) {
  const int type = m_raw.typeId();
  if (type == QMetaType::QString) {
    m_text = m_raw.toString();
    m_flags |= textFlag;
    if (m_text == QLatin1String("true")) m_flags |= boolFlag | boolValue;
    if (m_text == QLatin1String("false")) m_flags |= boolFlag;
    bool ok = false;
    const qint64 i = m_text.toLongLong(&ok);
    if (ok) {
      m_int = i;
      m_flags |= intFlag;
    }
    const double d = m_text.toDouble(&ok);
    if (ok && std::isfinite(d)) {
      m_double = d;
      m_flags |= doubleFlag;
    }
  } else if (type == QMetaType::Bool) {
    m_flags |= boolFlag | (m_raw.toBool() ? boolValue : 0);
  } else if (isIntegerType(type)) {
    m_int = m_raw.toLongLong();
    m_double = double(m_int);
    m_flags |= intFlag | doubleFlag;
  } else if (type == QMetaType::Double || type == QMetaType::Float) {
    const double d = m_raw.toDouble();
    if (std::isfinite(d)) {
      m_double = d;
      m_flags |= doubleFlag;
    }
    if (const auto i = integralDouble(d)) {
      m_int = *i;
      m_flags |= intFlag;
    }
  }
}

QString TSettingValue::textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString TSettingValue::textOf(qint64 value) { return QString::number(value); }

QString TSettingValue::textOf(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    // Exponent form as the other clients write it: "1e-7", "1.5e+21".
    QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // For 1e-7 Qt writes "1e-07": e is 1, the exponent digits "07" shrink to "7", and the first
    // three characters "1e-" go back in front. The sign is always written, so e + 2 is the first
    // digit.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString exponent = text.mid(e + 2);
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
    return text.left(e + 2) + exponent;
  }
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  // Without the suffix, 10.0 would be stored as "10" and read back as an integer as well.
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString TSettingValue::textOf(const QColor& color) { return QString::number(::toInt(color)); }

namespace {
// A key's number is its index in texts, and ids is the reverse map. Entries are never removed, so
// a number stays valid for the whole run.
struct KeyTable {
  QReadWriteLock lock;
  QHash<QString, int> ids;
  QList<QString> texts;
};

KeyTable& keyTable() {
  static KeyTable table;
  return table;
}
}  // namespace

int TSettingKeys::intern(const QString& key) {
  KeyTable& table = keyTable();
  {
    QReadLocker read(&table.lock);
    const auto it = table.ids.constFind(key);
    if (it != table.ids.cend()) return *it;
  }
  QWriteLocker write(&table.lock);
  // Another thread may have added the key between the two locks; without this second look it could
  // get two numbers.
  const auto it = table.ids.constFind(key);
  if (it != table.ids.cend()) return *it;
  const int id = int(table.texts.size());
  table.texts.append(key);
  table.ids.insert(key, id);
  return id;
}

int TSettingKeys::find(const QString& key) {
  KeyTable& table = keyTable();
  QReadLocker read(&table.lock);
  return table.ids.value(key, -1);
}

QString TSettingKeys::text(int id) {
  KeyTable& table = keyTable();
  QReadLocker read(&table.lock);
  return id >= 0 && id < table.texts.size() ? table.texts.at(id) : QString();
}

// The pointer is copied under the lock, so the caller's value survives a later clear or store.
std::shared_ptr<const void> TDerivedSettings::find(std::type_index type) const {
  const std::lock_guard lock(m_mutex);
  for (const auto& [kind, value] : m_values)
    if (kind == type) return value;
  return nullptr;
}

void TDerivedSettings::store(std::type_index type, std::shared_ptr<const void> value) {
  const std::lock_guard lock(m_mutex);
  for (auto& [kind, kept] : m_values) {
    if (kind == type) {
      kept = std::move(value);
      return;
    }
  }
  m_values.append({type, std::move(value)});
}

void TDerivedSettings::clear() {
  const std::lock_guard lock(m_mutex);
  m_values.clear();
}

TSettingsData::TSettingsData() : m_derived(std::make_shared<TDerivedSettings>()) {}

TSettingsData::TSettingsData(std::initializer_list<std::pair<QString, QVariant>> entries) : TSettingsData() {
  for (const auto& [key, value] : entries) insert(key, value);
}

// Must run on every change, or derived() would return values made from the old settings.
void TSettingsData::changed() {
  // Alone with its derived values (no copy shares them), this data may drop them in place.
  if (m_derived && m_derived.use_count() == 1) {
    m_derived->clear();
  } else {
    m_derived = std::make_shared<TDerivedSettings>();
  }
}

void TSettingsData::insert(const QString& key, const QVariant& value) { insert(TSettingKeys::intern(key), key, value); }

void TSettingsData::insert(int keyId, const QVariant& value) {
  Q_ASSERT(keyId >= 0);
  // Overwriting needs no key text, so the key table's lock is skipped; the empty text is never
  // stored.
  const bool present = keyId < m_slots.size() && m_slots[keyId] != 0;
  insert(keyId, present ? QString() : TSettingKeys::text(keyId), value);
}

void TSettingsData::insert(int keyId, const QString& key, const QVariant& value) {
  changed();
  if (keyId < m_slots.size() && m_slots[keyId] != 0) {
    m_entries[m_slots[keyId] - 1].value = TSettingValue(value);
    return;
  }
  if (keyId >= m_slots.size()) {
    // Doubling avoids a reallocation for each rising key number: with capacity 8, number 8
    // reserves 16.
    if (keyId >= m_slots.capacity()) m_slots.reserve(std::max<qsizetype>(keyId + 1, 2 * m_slots.capacity()));
    m_slots.resize(keyId + 1, 0);
  }
  m_entries.append(Entry{keyId, key, TSettingValue(value)});
  // The size after appending is the index plus one, which leaves 0 free to mean absent.
  m_slots[keyId] = qint32(m_entries.size());
}

QVariant TSettingsData::value(const QString& key) const {
  const TSettingValue* v = find(key);
  return v ? v->raw() : QVariant();
}

void TSettingsData::clear() {
  changed();
  m_entries.clear();
  // Slots left behind would point at entries that are gone.
  m_slots.clear();
}

QStringList TSettingsData::keys() const {
  QStringList result;
  result.reserve(m_entries.size());
  for (const auto& entry : m_entries) result.append(entry.key);
  return result;
}

// QJsonObject sorts its keys, so insertion order does not survive a round trip through fromJson.
QJsonObject TSettingsData::toJson() const {
  QJsonObject object;
  for (const auto& entry : m_entries) object.insert(entry.key, QJsonValue::fromVariant(entry.value.raw()));
  return object;
}

TSettingsData TSettingsData::fromJson(const QJsonObject& object) {
  TSettingsData data;
  data.m_entries.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) data.insert(it.key(), it.value().toVariant());
  return data;
}

// Keys are unique within a record, so equal sizes and a match for each entry here rule out extra
// keys on the other side.
bool TSettingsData::operator==(const TSettingsData& other) const {
  if (m_entries.size() != other.m_entries.size()) return false;
  for (const auto& entry : m_entries) {
    const TSettingValue* theirs = other.find(entry.keyId);
    if (!theirs || !(*theirs == entry.value)) return false;
  }
  return true;
}
