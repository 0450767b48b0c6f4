// Which keyed pieces of work are loading, and whether the screen-wide overlay is shown.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

struct TLoadingState {
  QSet<QString> loadings;
  QMap<QString, QString> errors;
  bool isGlobalLoading = false;
  bool darkenScreen = true;

  bool operator==(const TLoadingState&) const = default;

  TLoadingState copyWith(std::optional<QSet<QString>> loadings = std::nullopt,
                         std::optional<QMap<QString, QString>> errors = std::nullopt,
                         std::optional<bool> isGlobalLoading = std::nullopt) const {
    TLoadingState next = *this;
    if (loadings) next.loadings = *loadings;
    if (errors) next.errors = *errors;
    if (isGlobalLoading) next.isGlobalLoading = *isGlobalLoading;
    next.darkenScreen = true;
    return next;
  }
};

// The initial state: nothing loading, no errors, no overlay.
inline TLoadingState TLoadingInitial() { return TLoadingState{}; }
