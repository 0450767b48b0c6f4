/*
 * Numbers states from 1 upwards; the atomic counter keeps numbers distinct across threads.
 */
#include "features/settings/domain/bloc/settings_state.h"

#include <atomic>

quint64 nextSettingsStateSerial() {
  static std::atomic<quint64> serial{0};
  return ++serial;
}
