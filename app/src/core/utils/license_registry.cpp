/*
 * Holds the registered collectors in one process-wide list and runs them anew for each listing, so
 * no entries are stored in between.
 */
#include "core/utils/license_registry.h"

namespace {
// A static inside the function is built on first use, so registration works even during static
// initialisation.
QList<TLicenseCollector>& collectors() {
  static QList<TLicenseCollector> list;
  return list;
}
}  // namespace

void TLicenseRegistry::addLicense(TLicenseCollector collector) { collectors().append(std::move(collector)); }

void TLicenseRegistry::forEach(const TLicenseSink& sink) {
  for (const TLicenseCollector& collector : collectors()) collector(sink);
}

QList<TLicenseEntry> TLicenseRegistry::licenses() {
  QList<TLicenseEntry> entries;
  forEach([&entries](const TLicenseEntry& entry) { entries.append(entry); });
  return entries;
}

void TLicenseRegistry::reset() { collectors().clear(); }
