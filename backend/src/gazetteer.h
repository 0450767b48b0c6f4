// The offline place list that answers the place lookup here (no external service is reached): GeoNames'
// populated places, the most populous first, each with its time zone.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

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
  // Reads the compressed list (see backend/scripts/make_gazetteer.py). Unpacking and indexing it takes about
  // half a second: startLoading does it on a thread of its own, so the server answers meanwhile. An unreadable
  // file leaves the list empty (the lookup then finds nothing).
  explicit TGazetteer(const QString& path);
  ~TGazetteer();
  TGazetteer(const TGazetteer&) = delete;
  TGazetteer& operator=(const TGazetteer&) = delete;
  // Starts the loading once; a later call does nothing. While held answers true the loading waits (test builds
  // hold it to show what happens meanwhile).
  void startLoading(std::function<bool()> held = {});
  // Runs f on context's thread once the list is indexed (at once when it is); every caller waiting gets its turn.
  // The context outlives the list (its owner).
  void whenLoaded(QObject* context, std::function<void()> f);
  // No list could be read (answered without indexing).
  bool isEmpty() const { return !m_readable; }
  // These wait for the list (indexing it at once when no loading was started).
  qsizetype size() const;
  // Places by their names, each place once, the one most likely meant first: of the places with a name (its own;
  // its English or German one, as "Geneva" of Genève; or another, as "Vindobona" of Vienna) starting with the
  // input, the one of most inhabitants, where a place found by its English or German name counts a third of them
  // (Genève comes first for "Geneva" over Geneva, Illinois, but Santiago for "San" over Saint Petersburg, "Sankt
  // Petersburg"), and one found only by another name a tenth when that name is the whole input and a seventy-fifth
  // when it only starts with it (other names hold old and foreign spellings of every kind); that one never comes
  // before a place whose own, English or German name is the whole input. Then the places so named, the most
  // populous first; then the others by the same weight; then places whose own name contains the input. Case and
  // accents do not matter, except that with an input with accents ("Köl") a place with an own, English or German
  // name so written (Köln) weighs ten times as much as one matched only without them (Kolkata). A text over
  // maxQueryChars finds nothing.
  QList<TPlace> search(const QString& input, int limit = 5) const;
  std::optional<TPlace> find(const QString& id) const;

 private:
  struct TEntry {
    QString folded;        // the name without case and accents
    QString foldedAscii;   // the source's plain-letter spelling, when it differs
    QString text;          // the shown text, beginning with the name
    QString accented;      // its English and German names written with accents, "|" between them
    int nameSize = 0;      // the name's length in text
    float latitude = 0;
    float longitude = 0;
    int zone = -1;         // index into m_zones
    qint64 population = 0;
  };
  // Folded names, sorted by their bytes, each line "name<TAB>place index": a binary search finds those
  // starting with a text.
  using TNameIndex = std::vector<std::string_view>;
  // Unpacks and indexes the list once; every reader calls it first.
  void ready() const;
  void index(const QByteArray& unpacked) const;
  void indexPlaces(const QString& text) const;
  static TNameIndex indexNames(QByteArrayView block);
  TPlace placeOf(qsizetype index) const;
  bool writtenAs(qsizetype index, QStringView typed) const;
  void addContaining(const QString& needle, int limit, QList<qsizetype>& chosen) const;

  bool m_readable = false;
  // Filled once by ready(); read only after it.
  mutable QByteArray m_compressed;
  mutable std::once_flag m_indexed;
  mutable QList<TEntry> m_entries;
  mutable QStringList m_zones;
  mutable QByteArray m_names;  // the unpacked list, which the name indexes point into
  mutable TNameIndex m_ownNames;
  mutable TNameIndex m_spokenNames;  // English and German names that are not the place's own
  mutable TNameIndex m_otherNames;
  std::function<bool()> m_held;
  // Who waits for the list; run and cleared when it is indexed.
  mutable std::mutex m_waitersMutex;
  mutable bool m_loaded = false;
  mutable QList<std::pair<QObject*, std::function<void()>>> m_waiters;
  std::atomic<bool> m_stopping = false;
  std::thread m_loader;  // last: it ends before the rest goes
};
