// The offline place list that answers the place lookup here (no external service is reached): GeoNames'
// populated places, the most populous first, each with its time zone.
#pragma once

#include <QList>
#include <QByteArray>
#include <mutex>
#include <optional>
#include <QString>
#include <QStringList>

struct TPlace {
  QString id;
  QString name;  // the shown text: "Springfield, Illinois, United States"
  double latitude = 0;
  double longitude = 0;
  QString zone;  // IANA name; empty when the source has none the time-zone database knows
};

class TGazetteer {
 public:
  // Longest search text: longer ones are refused before any work on them.
  static constexpr qsizetype maxQueryChars = 200;
  // Reads the compressed list (see backend/scripts/make_gazetteer.py); it is unpacked and indexed on the first
  // lookup (under a second), so that a server that answers no lookup spends nothing on it. An unreadable file
  // leaves the list empty (the lookup then finds nothing).
  explicit TGazetteer(const QString& path);
  // No list could be read (answered without indexing).
  bool isEmpty() const { return !m_readable; }
  qsizetype size() const;
  // Places whose own name (or its plain-letter spelling) matches the input: names starting with it first,
  // then names containing it, each group the most populous first. A text over maxQueryChars finds nothing.
  QList<TPlace> search(const QString& input, int limit = 5) const;
  std::optional<TPlace> find(const QString& id) const;

 private:
  struct TEntry {
    QString folded;        // the name without case and accents
    QString foldedAscii;   // the source's plain-letter spelling, when it differs
    QString text;          // the shown text
    float latitude = 0;
    float longitude = 0;
    int zone = -1;         // index into m_zones
  };
  // Unpacks and indexes the list once; every reader calls it first.
  void ready() const;
  void index(const QString& text) const;
  TPlace placeOf(qsizetype index) const;

  bool m_readable = false;
  // Filled once by ready(); read only after it.
  mutable QByteArray m_compressed;
  mutable std::once_flag m_indexed;
  mutable QList<TEntry> m_entries;
  mutable QStringList m_zones;
};
