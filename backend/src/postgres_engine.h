// The PostgreSQL engine of TDatabase, over libpq.
#pragma once

#include "database.h"

#include <QByteArray>
#include <memory>

std::unique_ptr<TDatabaseEngine> openPostgresEngine(const QString& url);

// The statement with each "?" outside quotes and comments numbered as "$1", "$2", ... in order.
QByteArray numberedParameters(const QString& sql);
