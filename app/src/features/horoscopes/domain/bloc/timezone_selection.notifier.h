// The list of the time-zone sheet: every zone name of the time-zone database, sorted, narrowed by a search
// text, each shown with its offset from UTC today.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "core/providers/service_container.h"
#include "astro/dates/astro_date.h"
#include "core/utils/notifier.h"
#include "uikit/form/text_controller.h"

struct TTimezoneSelectionState {
  bool isLoading = true;
  QStringList allTimezones;
  QStringList filteredTimezones;
  QString searchQuery;
  // The zone the form held when the sheet opened; every copy keeps it.
  std::optional<QString> currentTimezone;
  std::optional<QString> error;

  static TTimezoneSelectionState initial(std::optional<QString> currentTimezone) {
    return {true, {}, {}, {}, std::move(currentTimezone), std::nullopt};
  }
  // A copy never clears the error.
  TTimezoneSelectionState copyWith(std::optional<bool> isLoading = std::nullopt,
                                   std::optional<QStringList> allTimezones = std::nullopt,
                                   std::optional<QStringList> filteredTimezones = std::nullopt,
                                   std::optional<QString> searchQuery = std::nullopt,
                                   std::optional<QString> error = std::nullopt) const;

  bool operator==(const TTimezoneSelectionState&) const = default;
};

class TimezoneSelectionNotifier : public TNotifier<TTimezoneSelectionState> {
  Q_OBJECT
 public:
  // The platform's zone ids; by default those of the time-zone database.
  using TZoneListSource = std::function<QList<QByteArray>()>;

  explicit TimezoneSelectionNotifier(TZoneListSource source = {}, QObject* parent = nullptr);

  // A fresh state for the zone the form holds, an empty search, and a new load.
  void init(const std::optional<QString>& currentTimezone);
  void searchTimezones(const QString& query);
  void clearSearch();
  // "Europe/Berlin (UTC +01:00)" with today's offset; the bare name when the database does not know it.
  static QString formatTimezoneDisplay(const QString& name, std::optional<TAstroDateTime> at = std::nullopt);

  TTextController& searchController() { return m_searchController; }

 private:
  void loadTimezones();

  TZoneListSource m_source;
  TTextController m_searchController;
};

extern const TProvider<TimezoneSelectionNotifier> timezoneSelectionProvider;
