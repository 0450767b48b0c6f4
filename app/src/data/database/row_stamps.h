// Rows' time stamps ("created_at", "updated_at") as ISO texts, compared as their readers compare them.
#pragma once

#include <QString>

// Negative, zero or positive as `a` is before, at or after `b`. Stamps of the program's own form (UTC with its
// milliseconds, "2026-03-01T10:00:00.000Z") compare as texts, others as times (one without a zone in this
// device's zone). A text that is no time is older than any time.
int compareRowStamps(const QString& a, const QString& b);

// A record's stamp never goes backwards: a write stamped `incoming` replaces a row stamped `stored` only when it
// is later. A write without a stamp is not judged by it.
bool stampAdvances(const QString& stored, const QString& incoming);
