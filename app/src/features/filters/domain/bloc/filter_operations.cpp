/*
 * Backs the operation plans with time conversion, JSON editing and the collecting of row updates.
 * A plan keeps the current data text of its filters, so a second edit of one filter starts from
 * the result of the first, and both end up in one row update.
 */
#include "features/filters/domain/bloc/filter_operations.h"

#include <QDateTime>
#include <QJsonDocument>
#include <stdexcept>

#include "astro/chart/object.h"

qint64 filterInstantMs(const TAstroDateTime& time) {
  if (time.isUtc()) return time.msecsSinceEpoch();
  const QDateTime local = time.toQDateTime();
  // If the conversion gives no valid date-time, the value's own millisecond count stands in, so
  // sorting still has a number to compare.
  return local.isValid() ? local.toMSecsSinceEpoch() : time.msecsSinceEpoch();
}

QString filterStampText(qint64 utcMs) { return TAstroDateTime::fromMSecsSinceEpoch(utcMs, true).toIso8601String(); }

QString editedFilterData(const QString& stored, const std::function<void(QJsonObject&)>& edit) {
  const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
  if (!document.isObject()) throw std::invalid_argument("The filter's stored data is no JSON object");
  QJsonObject data = document.object();
  edit(data);
  return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

QHash<const TObject*, int> objectRegistryRanks() {
  QHash<const TObject*, int> ranks;
  int rank = 0;
  for (const TObject* object : TObject::allInstances()) ranks.insert(object, rank++);
  return ranks;
}

TFilterRowUpdate& TFilterChangePlan::updateOf(const QString& filterId) {
  for (TFilterRowUpdate& update : m_changes.filterUpdates)
    if (update.id == filterId) return update;
  // The reference points into the list, so it has to be used before another update is appended.
  m_changes.filterUpdates << TFilterRowUpdate{filterId, {}};
  return m_changes.filterUpdates.last();
}

void TFilterChangePlan::editData(const QString& filterId, const std::function<void(QJsonObject&)>& edit) {
  // Worked out before the plan is touched: if the text is no JSON object, as for an unknown id,
  // the exception leaves the plan unchanged.
  const QString data = editedFilterData(m_data.value(filterId), edit);
  m_data.insert(filterId, data);
  updateOf(filterId).columns.insert(QStringLiteral("data"), data);
}

void TFilterChangePlan::setColumns(const QString& filterId, const QVariantMap& columns) {
  TFilterRowUpdate& update = updateOf(filterId);
  for (auto it = columns.cbegin(); it != columns.cend(); ++it) update.columns.insert(it.key(), it.value());
}
