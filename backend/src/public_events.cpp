// The public events from the events generator's SQL script, so that a new stand-in is not empty.
#include "backend.h"
#include "table_registry.h"

#include <QDateTime>
#include <algorithm>
#include <QRegularExpression>
#include <QUuid>

namespace {

// An earlier generator gave moments to the whole minute (up to 59 s late): a row of the same bodies, kind and
// value this close is the same event.
constexpr int kSameEventSeconds = 120;

QString shifted(const QString& canonical, int seconds) {
  const QDateTime moment = QDateTime::fromString(canonical, Qt::ISODateWithMs);
  return moment.isValid() ? canonicalTimestamp(moment.addSecs(seconds).toString(Qt::ISODateWithMs)) : canonical;
}

}  // namespace

int TBackend::importPublicEvents(const QString& script) {
  // One row of the script: ('sun', 'moon', 'aspect', 'conjunction', NULL, '2024-01-11 11:57:00+00:00')
  static const QRegularExpression rowPattern(QStringLiteral(
      R"(\('([^']*)',\s*(?:NULL|'([^']*)'),\s*'([^']*)',\s*'([^']*)',\s*(?:NULL|'([^']*)'),\s*'([^']*)'\))"));
  const QString now = nowIso();
  int changed = 0;
  m_db.transaction([&] {
    changed = 0;  // a transaction run again starts afresh
    for (auto match = rowPattern.globalMatch(script); match.hasNext();) {
      const QRegularExpressionMatch row = match.next();
      const QString planet2 = row.captured(2);
      const QString description = row.captured(5);
      const QString timeStamp = canonicalTimestamp(row.captured(6));
      // Stored moments are canonical UTC texts of one width, so their order is the text's order.
      const auto same = m_db.query(QStringLiteral("SELECT id, time_stamp FROM public_events WHERE planet_1 = ? "
                                                  "AND COALESCE(planet_2, '') = ? AND type = ? AND value = ? "
                                                  "AND time_stamp >= ? AND time_stamp <= ?"),
                                   {row.captured(1), planet2, row.captured(3), row.captured(4),
                                    shifted(timeStamp, -kSameEventSeconds), shifted(timeStamp, kSameEventSeconds)});
      if (!same.isEmpty()) {
        const auto isExact = [&](const QVariantMap& r) { return r.value(QStringLiteral("time_stamp")).toString() == timeStamp; };
        if (std::any_of(same.begin(), same.end(), isExact)) continue;
        m_db.query(QStringLiteral("UPDATE public_events SET time_stamp = ?, updated_at = ? WHERE id = ?"),
                   {timeStamp, now, same.first().value(QStringLiteral("id"))});
        ++changed;
        continue;
      }
      m_db.query(QStringLiteral("INSERT INTO public_events (id, planet_1, planet_2, type, value, description, time_stamp, "
                                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {QUuid::createUuid().toString(QUuid::WithoutBraces), row.captured(1),
                  planet2.isEmpty() ? QVariant() : QVariant(planet2), row.captured(3), row.captured(4),
                  description.isEmpty() ? QVariant() : QVariant(description), timeStamp, now, now});
      ++changed;
    }
  });
  if (changed > 0) emit tableChanged(QStringLiteral("public_events"), {});
  return changed;
}
