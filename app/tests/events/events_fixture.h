// A small public events table, written both into the backend stand-in and into a local database, so that the
// online and the offline path of the events list answer on the same rows.
#pragma once

#include <QJsonArray>
#include <QList>
#include <QVariantMap>

#include "features/events/events.h"
#include "features/filters/filters.h"
#include "support/backend_process.h"

class TSQLDataSource;

// Rows in January 2030 (universal time): aspects, ingresses and stations.
QList<QVariantMap> januaryEventRows();
// `count` Moon ingresses, one a day from 1 March 2031.
QList<QVariantMap> moonIngressRows(int count);

// Writes the rows into the stand-in's public table as a staff member; false on a refusal.
bool storeOnBackend(const TBackendProcess& backend, const QList<QVariantMap>& rows);
void storeLocally(TSQLDataSource& db, const QList<QVariantMap>& rows);

QStringList eventIds(const QList<THoroscope>& horoscopes);

// Filter makers.
TEventFilter exactFilter(QList<const TFactor*> first, QList<const TFactor*> second, QList<const TObject*> values,
                         TFilterLogicOperator before = TFilterLogicOperator::and_,
                         TFilterIncludeType include = TFilterIncludeType::include);
