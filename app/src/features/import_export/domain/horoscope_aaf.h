// A horoscope as one AAF entry and back.
#pragma once

#include <QString>
#include <optional>

#include "features/horoscopes/horoscopes.h"

class TAAFData;
class TAAFRecord;

// The AAF fields A93, B93, ZNAM and COM; `name` replaces the name (the export passes an event's name).
// Never fails: a zone that cannot be resolved is written as UTC.
TAAFRecord horoscopeToAAFRecord(const THoroscope& horoscope, const std::optional<QString>& name = std::nullopt);
// A new natal horoscope from one decoded AAF entry, its reading taken as the wall clock of its zone; created
// and updated at `now` when given (the entries of one file share it), else at this moment.
THoroscope horoscopeFromAAF(const TAAFData& data, const std::optional<TAstroDateTime>& now = std::nullopt);
