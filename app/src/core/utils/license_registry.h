// The licence registry: collectors registered at start-up yield the licence entries of bundled
// third-party material when the licences are listed (the about and licence pages).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TLicenseEntry {
  QStringList packages;
  QString text;
  bool operator==(const TLicenseEntry&) const = default;
};

// A collector hands its entries one by one to the sink, producing each only when it gets there.
using TLicenseSink = std::function<void(const TLicenseEntry&)>;
using TLicenseCollector = std::function<void(const TLicenseSink&)>;

struct TLicenseRegistry {
  static void addLicense(TLicenseCollector collector);
  // Runs every collector in registration order and returns their entries.
  static QList<TLicenseEntry> licenses();
  // The same, handing each entry to the sink as soon as it is produced.
  static void forEach(const TLicenseSink& sink);
  // Forgets every collector (tests).
  static void reset();
};
