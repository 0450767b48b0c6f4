// The upload of a whole row or of changed columns whose readers compare stamps (the header of a configuration or
// theme, against its settings rows): the backend's row never goes back to an older "updated_at" than it has, so a
// save sent again after a failure, or late, does not put its header back over a newer save.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariantMap>

class TSupabaseClient;

struct TStampedUpload {
  enum class Outcome {
    written,    // the backend took the row
    newerKept,  // the backend's row is newer and stays: `backendRow` holds it
    gone,       // changed columns of a row the backend no longer has
  };
  Outcome outcome = Outcome::written;
  QVariantMap backendRow;
};

// True for a put or patch of such a table that carries its stamp.
bool isStampedUpload(const QString& op, const QString& table, const QVariantMap& row);

// Sends it: a whole row (`isNew`, with its id) is inserted when the backend has none; otherwise the row is changed
// only while the backend's stamp is older. A normal save takes one request; more only when the backend's row is
// newer, missing, or changed meanwhile.
QFuture<TStampedUpload> uploadStamped(TSupabaseClient& client, const QString& table, const QString& id, bool isNew,
                                      const QVariantMap& row, int timeoutMs);
