// The offline place list that answers the place lookup here (no external service is reached): GeoNames'
// populated places, the most populous first, each with its time zone.
#pragma once

#include <QList>
#include <future>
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
  // Reads the compressed list (see backend/scripts/make_gazetteer.py) and indexes it in the background, so that
  // the server listens at once; the first lookup waits for the index. An unreadable file leaves the list empty
  // (the lookup then finds nothing).
  explicit TGazetteer(const QString& path);
  ~TGazetteer();
  // No list could be read (answered without waiting for the index).
  bool isEmpty() const { return m_empty; }
  qsizetype size() const;
  // Places whose own name (or its plain-letter spelling) matches the input: names starting with it first,
  // then names containing it, each group the most populous first.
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
  void index(const QString& text);
  // Waits for the index.
  void ready() const;
  TPlace placeOf(qsizetype index) const;

  bool m_empty = true;
  QList<TEntry> m_entries;
  QStringList m_zones;
  std::shared_future<void> m_indexed;
};
