/*
 * Loads the zone names from a source function, sorts them once and filters that list by a search
 * text. The full list and the filtered list sit side by side in one state, and every change goes
 * through copyWith and setState. Typing in the search controller leads to searchTimezones, which
 * reads only the list already loaded. Because copies keep an earlier error, init starts from a new
 * state before it loads again.
 */
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"

#include <QTimeZone>
#include <algorithm>

#include "astro/dates/astro_date.h"
#include "astro/timezone/timezone.h"

// An absent argument leaves its field alone, while an empty one overwrites it: clearSearch passes
// QString() to blank the query, which std::nullopt would keep.
TTimezoneSelectionState TTimezoneSelectionState::copyWith(std::optional<bool> isLoading_,
                                                          std::optional<QStringList> allTimezones_,
                                                          std::optional<QStringList> filteredTimezones_,
                                                          std::optional<QString> searchQuery_,
                                                          std::optional<QString> error_) const {
  TTimezoneSelectionState next = *this;
  if (isLoading_) next.isLoading = *isLoading_;
  if (allTimezones_) next.allTimezones = std::move(*allTimezones_);
  if (filteredTimezones_) next.filteredTimezones = std::move(*filteredTimezones_);
  if (searchQuery_) next.searchQuery = std::move(*searchQuery_);
  if (error_) next.error = std::move(error_);
  return next;
}

TimezoneSelectionNotifier::TimezoneSelectionNotifier(TZoneListSource source, QObject* parent)
    : TNotifier(TTimezoneSelectionState::initial(std::nullopt), parent), m_source(std::move(source)) {
  if (!m_source) m_source = [] { return QTimeZone::availableTimeZoneIds(); };
  connect(&m_searchController, &TTextController::textChanged, this, [this](const QString& text) { searchTimezones(text); });
  // Queued, so the first load runs from the event loop after construction, and is dropped if the
  // notifier is destroyed before then.
  QMetaObject::invokeMethod(this, [this] { loadTimezones(); }, Qt::QueuedConnection);
}

void TimezoneSelectionNotifier::init(const std::optional<QString>& currentTimezone) {
  setState(TTimezoneSelectionState::initial(currentTimezone));
  m_searchController.setText({});
  loadTimezones();
}

void TimezoneSelectionNotifier::loadTimezones() {
  setState(state().copyWith(true));
  try {
    QStringList names;
    for (const QByteArray& id : m_source()) names.append(QString::fromUtf8(id));
    // Sorted by character code, so capitals come before small letters. Searches walk this list in
    // order and need no sort of their own.
    std::sort(names.begin(), names.end());
    setState(state().copyWith(false, names, names));
  } catch (...) {
    // The absent lists keep whatever names were there before the failed load; only the loading
    // flag and the error change.
    setState(state().copyWith(false, std::nullopt, std::nullopt, std::nullopt,
                              QStringLiteral("Failed to load timezones. Please try again.")));
  }
}

void TimezoneSelectionNotifier::searchTimezones(const QString& query) {
  const QString needle = query.toLower();
  QStringList filtered;
  // An empty query restores the full list. Otherwise the match is a substring in any case: "BERL"
  // becomes "berl" and finds "Europe/Berlin". The search always starts from allTimezones, so
  // deleting a letter widens the result again.
  if (needle.isEmpty()) {
    filtered = state().allTimezones;
  } else {
    for (const QString& name : state().allTimezones) {
      if (name.toLower().contains(needle)) filtered.append(name);
    }
  }
  setState(state().copyWith(std::nullopt, std::nullopt, filtered, query));
}

void TimezoneSelectionNotifier::clearSearch() {
  m_searchController.setText({});
  // Set directly as well, so the full list returns without relying on the controller to signal the
  // change.
  setState(state().copyWith(std::nullopt, std::nullopt, state().allTimezones, QString()));
}

// The offset depends on the moment because of daylight saving: Europe/Berlin is at +01:00 in
// January and +02:00 in July. Without a moment the current instant is used.
QString TimezoneSelectionNotifier::formatTimezoneDisplay(const QString& name, std::optional<TAstroDateTime> at) {
  try {
    const QTimeZone zone = getTimeZoneLocation(name);
    const int offset = getTimeZoneOffsetAt(
        zone, at.value_or(TAstroDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), true)));
    return name + QStringLiteral(" (") + getTimeZoneOffsetString(offset) + QLatin1Char(')');
  } catch (...) {
    return name;
  }
}

const TProvider<TimezoneSelectionNotifier> timezoneSelectionProvider{
    "timezoneSelectionProvider", [](TServiceContainer&) { return std::make_shared<TimezoneSelectionNotifier>(); }};
