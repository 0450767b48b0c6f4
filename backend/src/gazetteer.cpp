#include "gazetteer.h"

#include <QFile>
#include <QHash>
#include <QStringTokenizer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace {

// Case and accents do not matter: "zurich" finds "Zürich".
QString gazetteerFolded(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() != QChar::Mark_NonSpacing) out.append(c.toCaseFolded());
  }
  return out.simplified();
}

// Whether folding drops an accent of the text.
bool gazetteerHasAccents(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  return std::any_of(decomposed.begin(), decomposed.end(), [](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
}

// Plain ASCII needs no decomposition; most names are, and folding 135,000 of them is the bulk of start-up.
QString gazetteerFoldedFast(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x80) return gazetteerFolded(text);
  }
  return text.toLower().simplified();
}

// The first `limit` places of a group (the most populous), each once.
void gazetteerKeep(QList<qsizetype>& group, qsizetype place, int limit) {
  const auto at = std::lower_bound(group.begin(), group.end(), place);
  if (at != group.end() && *at == place) return;
  if (group.size() >= limit && at == group.end()) return;
  group.insert(at, place);
  if (group.size() > limit) group.removeLast();
}

// What a match weighs, per inhabitant: an own name in full; an English or German name a third as much, so that a
// city comes first by it only where it is well over three times as populous as the place whose own name the text
// begins ("San" finds Santiago, not Saint Petersburg, "Sankt Petersburg"); another name that is the whole text a
// tenth as much, one that only starts with it a seventy-fifth.
constexpr qint64 gazetteerOwnNameWeight = 150;
constexpr qint64 gazetteerSpokenNameWeight = 50;
constexpr qint64 gazetteerWholeOtherNameWeight = 15;
constexpr qint64 gazetteerOtherNameStartWeight = 2;
// A text typed with accents means them: a place with a name so written weighs ten times as much ("Köl" finds Köln
// before Kolkata, a fifth larger), but a far larger city still comes before a small place so written ("Río" finds
// Rio de Janeiro before Río Cuarto).
constexpr qint64 gazetteerWrittenAsTypedFactor = 10;

// The heaviest places met, each once with its heaviest match, the heaviest first (of equal weight, the one listed
// first); lighter ones drop out past `size`.
class TGazetteerRanking {
 public:
  explicit TGazetteerRanking(qsizetype size) : m_size(size) {}
  void add(qsizetype place, qint64 weight) {
    const TRanked added{weight, place};
    // Most matches are lighter than the last kept: that place, if kept, is kept heavier already.
    if (m_ranked.size() >= m_size && !heavier(added, m_ranked.last())) return;
    const auto same = std::find_if(m_ranked.begin(), m_ranked.end(), [&](const TRanked& r) { return r.place == place; });
    if (same != m_ranked.end()) {
      if (same->weight >= weight) return;
      m_ranked.erase(same);
    }
    const auto at = std::upper_bound(m_ranked.begin(), m_ranked.end(), added, heavier);
    if (at - m_ranked.begin() >= m_size) return;
    m_ranked.insert(at, added);
    if (m_ranked.size() > m_size) m_ranked.removeLast();
  }
  bool isEmpty() const { return m_ranked.isEmpty(); }
  // Whether this one's first outweighs other's (true when other has none).
  bool leads(const TGazetteerRanking& other) const {
    return !isEmpty() && (other.isEmpty() || heavier(m_ranked.first(), other.m_ranked.first()));
  }
  qsizetype first() const { return m_ranked.first().place; }
  QList<qsizetype> places() const {
    QList<qsizetype> out;
    for (const TRanked& r : m_ranked) out.append(r.place);
    return out;
  }

 private:
  struct TRanked {
    qint64 weight;
    qsizetype place;
  };
  static bool heavier(const TRanked& a, const TRanked& b) { return a.weight != b.weight ? a.weight > b.weight : a.place < b.place; }
  qsizetype m_size;
  QList<TRanked> m_ranked;
};

// Each index line starting with needle: whether the whole name is it, and the place's index (-1 when the line
// does not end in one).
template <class F>
void gazetteerEachStartingWith(const std::vector<std::string_view>& lines, std::string_view needle, F&& f) {
  for (auto it = std::lower_bound(lines.begin(), lines.end(), needle); it != lines.end() && it->starts_with(needle); ++it) {
    const std::string_view rest = it->substr(needle.size());
    const size_t tab = rest.find('\t');
    qsizetype place = -1;
    if (tab != std::string_view::npos) {
      const char* end = rest.data() + rest.size();
      if (std::from_chars(rest.data() + tab + 1, end, place).ptr != end) place = -1;
    }
    f(tab == 0, place);
  }
}

}  // namespace

TGazetteer::TGazetteer(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) m_compressed = file.readAll();
  // qUncompress's data begins with the unpacked length.
  m_readable = m_compressed.size() > 4;
}

TGazetteer::~TGazetteer() {
  m_stopping = true;
  if (m_loader.joinable()) m_loader.join();
}

void TGazetteer::startLoading(std::function<bool()> held) {
  if (m_loader.joinable()) return;
  m_held = std::move(held);
  m_loader = std::thread([this] { ready(); });
}

void TGazetteer::ready() const {
  std::call_once(m_indexed, [this] {
    while (m_held && m_held() && !m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_stopping) return;  // the server is ending
    index(qUncompress(m_compressed));
    if (m_stopping) return;  // left half done: the server ends without waiting for it
    m_compressed.clear();
    QList<std::pair<QObject*, std::function<void()>>> waiters;
    {
      const std::lock_guard lock(m_waitersMutex);
      m_loaded = true;
      waiters.swap(m_waiters);
    }
    for (auto& [context, f] : waiters) QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
  });
}

void TGazetteer::whenLoaded(QObject* context, std::function<void()> f) {
  {
    const std::lock_guard lock(m_waitersMutex);
    if (!m_loaded) return m_waiters.append({context, std::move(f)});
  }
  f();
}

qsizetype TGazetteer::size() const {
  ready();
  return m_entries.size();
}

// The places, then their own names, their English and German names and their other names, an empty line before
// each block (backend/scripts/make_gazetteer.py).
void TGazetteer::index(const QByteArray& unpacked) const {
  m_names = unpacked;
  QByteArrayView rest(m_names);
  const qsizetype placesEnd = rest.indexOf("\n\n");
  indexPlaces(QString::fromUtf8(placesEnd < 0 ? rest : rest.first(placesEnd)));
  for (TNameIndex* names : {&m_ownNames, &m_spokenNames, &m_otherNames}) {
    const qsizetype start = rest.indexOf("\n\n");
    if (start < 0 || m_stopping) return;
    rest = rest.sliced(start + 2);
    const qsizetype end = rest.indexOf("\n\n");
    *names = indexNames(end < 0 ? rest : rest.first(end));
  }
}

TGazetteer::TNameIndex TGazetteer::indexNames(QByteArrayView block) {
  TNameIndex lines;
  lines.reserve(size_t(block.count('\n')) + 1);
  for (qsizetype at = 0; at < block.size();) {
    qsizetype end = block.indexOf('\n', at);
    if (end < 0) end = block.size();
    if (end > at) lines.emplace_back(block.data() + at, size_t(end - at));
    at = end + 1;
  }
  // The script sorts them; a list sorted otherwise is sorted here rather than searched wrongly.
  if (!std::is_sorted(lines.begin(), lines.end())) std::sort(lines.begin(), lines.end());
  return lines;
}

void TGazetteer::indexPlaces(const QString& text) const {
  QHash<QString, int> zoneIndex;
  m_entries.reserve(140000);
  // Line by line, with no list of them all first: a server stopping meanwhile waits for one line.
  for (const QStringView line : qTokenize(QStringView(text), u'\n', Qt::SkipEmptyParts)) {
    if (m_stopping) return;
    const QList<QStringView> fields = line.split(u'\t');
    if (fields.size() < 6) continue;
    bool latOk = false;
    bool lonOk = false;
    TEntry entry;
    entry.latitude = fields[3].toFloat(&latOk);
    entry.longitude = fields[4].toFloat(&lonOk);
    if (!latOk || !lonOk) continue;
    const QString name = fields[0].toString();
    entry.folded = gazetteerFoldedFast(name);
    if (!fields[1].isEmpty()) entry.foldedAscii = gazetteerFoldedFast(fields[1].toString());
    if (entry.foldedAscii == entry.folded) entry.foldedAscii.clear();
    entry.text = name + fields[2].toString();
    entry.nameSize = int(name.size());
    if (fields.size() > 7) entry.accented = fields[7].toString();
    if (fields.size() > 6) entry.population = std::max(0LL, fields[6].toLongLong());
    if (!fields[5].isEmpty()) {
      const QString zone = fields[5].toString();
      auto it = zoneIndex.find(zone);
      if (it == zoneIndex.end()) {
        it = zoneIndex.insert(zone, int(m_zones.size()));
        m_zones.append(zone);
      }
      entry.zone = *it;
    }
    m_entries.append(std::move(entry));
  }
}

TPlace TGazetteer::placeOf(qsizetype index) const {
  const TEntry& e = m_entries.at(index);
  // The float keeps the file's four decimals; rounding again drops the float's noise.
  const auto decimals = [](float value) { return std::round(double(value) * 1e4) / 1e4; };
  return {QStringLiteral("p%1").arg(index), e.text, decimals(e.latitude), decimals(e.longitude),
          e.zone >= 0 ? m_zones.at(e.zone) : QString()};
}

// Whether one of the place's own names begins with the typed text as written (case aside); the names without
// accents need no look: they never match a text with some.
bool TGazetteer::writtenAs(qsizetype index, QStringView typed) const {
  const TEntry& e = m_entries.at(index);
  if (QStringView(e.text).first(e.nameSize).startsWith(typed, Qt::CaseInsensitive)) return true;
  for (const QStringView name : QStringView(e.accented).tokenize(u'|')) {
    if (name.startsWith(typed, Qt::CaseInsensitive)) return true;
  }
  return false;
}

// The most populous places whose own name contains the folded text, up to limit in all.
void TGazetteer::addContaining(const QString& needle, int limit, QList<qsizetype>& chosen) const {
  for (qsizetype i = 0; i < m_entries.size() && chosen.size() < limit; ++i) {
    const TEntry& e = m_entries.at(i);
    if ((e.folded.contains(needle) || (!e.foldedAscii.isEmpty() && e.foldedAscii.contains(needle))) && !chosen.contains(i)) {
      chosen.append(i);
    }
  }
}

QList<TPlace> TGazetteer::search(const QString& input, int limit) const {
  if (input.size() > maxQueryChars) return {};
  ready();
  const QString needle = gazetteerFolded(input);
  if (needle.isEmpty() || limit <= 0) return {};
  const QByteArray key = needle.toUtf8();
  const std::string_view keyView(key.data(), size_t(key.size()));
  const qsizetype places = m_entries.size();
  const QString typed = input.normalized(QString::NormalizationForm_C).simplified();
  const bool accents = gazetteerHasAccents(typed);
  const auto weigh = [&](qsizetype place, qint64 perInhabitant) {
    const qint64 weight = m_entries.at(place).population * perInhabitant;
    return accents && writtenAs(place, typed) ? weight * gazetteerWrittenAsTypedFactor : weight;
  };
  // Places whose own, English or German name is the whole text; the list runs from the most populous down: a lower
  // index first.
  QList<qsizetype> namedWhole;
  // Every match by its weight; apart, the heaviest of those that may come first, as a place found only by the
  // start of another name may not when a place is named the whole text.
  TGazetteerRanking ranked(2 * qsizetype(limit) + 1);
  TGazetteerRanking firstByName(1);
  TGazetteerRanking firstByOtherNameStart(1);
  for (const auto& [names, perInhabitant] : {std::pair{&m_ownNames, gazetteerOwnNameWeight}, std::pair{&m_spokenNames, gazetteerSpokenNameWeight}}) {
    gazetteerEachStartingWith(*names, keyView, [&](bool whole, qsizetype place) {
      if (place < 0 || place >= places) return;
      if (whole) gazetteerKeep(namedWhole, place, limit);
      const qint64 weight = weigh(place, perInhabitant);
      ranked.add(place, weight);
      firstByName.add(place, weight);
    });
  }
  gazetteerEachStartingWith(m_otherNames, keyView, [&](bool whole, qsizetype place) {
    if (place < 0 || place >= places) return;
    const qint64 weight = weigh(place, whole ? gazetteerWholeOtherNameWeight : gazetteerOtherNameStartWeight);
    ranked.add(place, weight);
    (whole ? firstByName : firstByOtherNameStart).add(place, weight);
  });
  QList<qsizetype> chosen;
  const bool otherNameStartLeads = namedWhole.isEmpty() && firstByOtherNameStart.leads(firstByName);
  if (otherNameStartLeads) chosen.append(firstByOtherNameStart.first());
  else if (!firstByName.isEmpty()) chosen.append(firstByName.first());
  for (const QList<qsizetype>& group : {namedWhole, ranked.places()}) {
    for (const qsizetype i : group) {
      if (chosen.size() < limit && !chosen.contains(i)) chosen.append(i);
    }
  }
  addContaining(needle, limit, chosen);
  QList<TPlace> found;
  for (const qsizetype i : chosen) found.append(placeOf(i));
  return found;
}

std::optional<TPlace> TGazetteer::find(const QString& id) const {
  ready();
  if (!id.startsWith(QLatin1Char('p'))) return std::nullopt;
  bool ok = false;
  const qsizetype index = id.mid(1).toLongLong(&ok);
  // Only the form this list hands out: "p" and the decimal index, nothing else.
  if (!ok || index < 0 || index >= m_entries.size() || QStringLiteral("p%1").arg(index) != id) return std::nullopt;
  return placeOf(index);
}
