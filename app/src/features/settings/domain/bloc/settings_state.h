// What the configuration and theme states share: their kinds, and how a working copy is compared with
// the stored records.
#pragma once

#include <QDateTime>
#include <QList>
#include <algorithm>

enum class TSettingsStateKind {
  plain,     // made between the steps of an operation
  defaults,  // the built-ins alone
  loading,   // the store is being read
  loaded,    // a stored list has arrived; observers act on this kind
};

// A number for every state made, so that two states are never equal and each new one reaches the observers.
quint64 nextSettingsStateSerial();

// True when the list holds a record with the working copy's id whose settings differ from the working copy's.
template <class R>
bool isModifiedAgainst(const QList<R>& list, const R& workingCopy) {
  return std::any_of(list.cbegin(), list.cend(), [&](const R& stored) {
    return stored.collectionId() == workingCopy.collectionId() && !(stored.data() == workingCopy.data());
  });
}

// The first record of the list with that id, or nullptr.
template <class R>
const R* findById(const QList<R>& list, const QString& id) {
  const auto it = std::find_if(list.cbegin(), list.cend(), [&](const R& r) { return r.collectionId() == id; });
  return it == list.cend() ? nullptr : &*it;
}
