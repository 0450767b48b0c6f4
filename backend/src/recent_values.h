// What the server remembers of many accounts for a while (their usual costs, the size of their answers): a
// bounded table that forgets the least recently used entries first, a quarter at a time, so that a crowd of new
// accounts never wipes out what is known of those under way.
#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <optional>
#include <vector>

class TRecentValues {
 public:
  explicit TRecentValues(qsizetype capacity) : m_capacity(std::max<qsizetype>(4, capacity)) {}

  std::optional<qint64> value(const QString& key) const {
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend()) return std::nullopt;
    return it->value;
  }
  void set(const QString& key, qint64 value) {
    TEntry& entry = m_entries[key];
    entry.value = value;
    entry.used = ++m_clock;
    if (m_entries.size() > m_capacity) forgetOldest();
  }
  qsizetype size() const { return m_entries.size(); }

 private:
  struct TEntry {
    qint64 value = 0;
    quint64 used = 0;
  };
  void forgetOldest() {
    std::vector<quint64> uses;
    uses.reserve(size_t(m_entries.size()));
    for (const TEntry& entry : std::as_const(m_entries)) uses.push_back(entry.used);
    const auto cut = uses.begin() + qsizetype(uses.size()) / 4;
    std::nth_element(uses.begin(), cut, uses.end());
    const quint64 oldestKept = *cut;
    m_entries.removeIf([oldestKept](const auto& entry) { return entry.value().used < oldestKept; });
  }

  qsizetype m_capacity;
  quint64 m_clock = 0;
  QHash<QString, TEntry> m_entries;
};
