#include "gazetteer.h"

#include <QFile>
#include <QHash>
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

// Plain ASCII needs no decomposition; most names are, and folding 135,000 of them is the bulk of start-up.
QString gazetteerFoldedFast(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x80) return gazetteerFolded(text);
  }
  return text.toLower().simplified();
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
    index(QString::fromUtf8(qUncompress(m_compressed)));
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

void TGazetteer::index(const QString& text) const {
  QHash<QString, int> zoneIndex;
  m_entries.reserve(140000);
  for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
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

QList<TPlace> TGazetteer::search(const QString& input, int limit) const {
  if (input.size() > maxQueryChars) return {};
  ready();
  const QString needle = gazetteerFolded(input);
  if (needle.isEmpty() || limit <= 0) return {};
  // The list runs from the most populous down, so the first matches are the ones to show.
  QList<qsizetype> starting;
  QList<qsizetype> containing;
  for (qsizetype i = 0; i < m_entries.size(); ++i) {
    const TEntry& e = m_entries.at(i);
    if (e.folded.startsWith(needle) || (!e.foldedAscii.isEmpty() && e.foldedAscii.startsWith(needle))) {
      starting.append(i);
      if (starting.size() >= limit) break;
    } else if (containing.size() < limit &&
               (e.folded.contains(needle) || (!e.foldedAscii.isEmpty() && e.foldedAscii.contains(needle)))) {
      containing.append(i);
    }
  }
  QList<TPlace> found;
  for (const QList<qsizetype>* group : {&starting, &containing}) {
    for (const qsizetype i : *group) {
      if (found.size() >= limit) return found;
      found.append(placeOf(i));
    }
  }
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
