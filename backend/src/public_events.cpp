// The public events from the events generator's SQL script, so that a new stand-in is not empty.
#include "backend.h"
#include "table_registry.h"

#include <QRegularExpression>
#include <QUuid>

int TBackend::importPublicEvents(const QString& script) {
  // One row of the script: ('sun', 'moon', 'aspect', 'conjunction', NULL, '2024-01-11 11:57:00+00:00')
  static const QRegularExpression rowPattern(QStringLiteral(
      R"(\('([^']*)',\s*(?:NULL|'([^']*)'),\s*'([^']*)',\s*'([^']*)',\s*(?:NULL|'([^']*)'),\s*'([^']*)'\))"));
  const QString now = nowIso();
  int added = 0;
  m_db.transaction([&] {
    added = 0;  // a transaction run again starts afresh
    for (auto match = rowPattern.globalMatch(script); match.hasNext();) {
      const QRegularExpressionMatch row = match.next();
      const QString planet2 = row.captured(2);
      const QString description = row.captured(5);
      const QString timeStamp = canonicalTimestamp(row.captured(6));
      const bool known = m_db.scalar(QStringLiteral("SELECT 1 FROM public_events WHERE planet_1 = ? AND COALESCE(planet_2, '') = ? "
                                                    "AND type = ? AND value = ? AND time_stamp = ?"),
                                     {row.captured(1), planet2, row.captured(3), row.captured(4), timeStamp})
                             .isValid();
      if (known) continue;
      m_db.query(QStringLiteral("INSERT INTO public_events (id, planet_1, planet_2, type, value, description, time_stamp, "
                                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {QUuid::createUuid().toString(QUuid::WithoutBraces), row.captured(1),
                  planet2.isEmpty() ? QVariant() : QVariant(planet2), row.captured(3), row.captured(4),
                  description.isEmpty() ? QVariant() : QVariant(description), timeStamp, now, now});
      ++added;
    }
  });
  if (added > 0) emit tableChanged(QStringLiteral("public_events"), {});
  return added;
}
