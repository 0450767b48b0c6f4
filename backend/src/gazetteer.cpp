#include "gazetteer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Case and accents do not matter: "zurich" finds "Zürich".
QString folded(const QString& text) {
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() != QChar::Mark_NonSpacing) out.append(c.toCaseFolded());
  }
  return out.simplified();
}

}  // namespace

TGazetteer::TGazetteer(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonArray places = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("places")).toArray();
  for (const auto& value : places) {
    const QJsonObject o = value.toObject();
    m_places.append({o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("name")).toString(),
                     o.value(QStringLiteral("latitude")).toDouble(), o.value(QStringLiteral("longitude")).toDouble()});
  }
}

QList<TPlace> TGazetteer::search(const QString& input, int limit) const {
  const QString needle = folded(input);
  if (needle.isEmpty()) return {};
  QList<TPlace> starting;
  QList<TPlace> containing;
  for (const auto& place : m_places) {
    const QString name = folded(place.name);
    if (name.startsWith(needle)) {
      starting.append(place);
    } else if (name.contains(needle)) {
      containing.append(place);
    }
  }
  starting.append(containing);
  return starting.mid(0, limit);
}

const TPlace* TGazetteer::find(const QString& id) const {
  for (const auto& place : m_places) {
    if (place.id == id) return &place;
  }
  return nullptr;
}
