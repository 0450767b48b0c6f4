// Hands the user's horoscope filters to the horoscope list: the list then shows what they let through, and its
// cached charts hold the bodies the filters read.
#pragma once

#include <QList>
#include <optional>

#include "features/filters/data/horoscope_filter.model.h"
#include "features/horoscopes/horoscopes.h"

// The list's filtering step for these (enabled) filters and groups.
THoroscopeFilterPass horoscopeFilterPass(QList<THoroscopeFilter> filters,
                                         std::optional<QList<THoroscopeFilterGroup>> groups);

// Only the enabled filters take part; with none, nothing is hidden and no chart needs more bodies.
void showFilteredHoroscopes(HoroscopeNotifier& horoscopes, const QList<THoroscopeFilter>& filters,
                            const QList<THoroscopeFilterGroup>& groups);
