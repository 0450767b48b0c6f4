// Random test data; every call draws from a freshly seeded generator.
#pragma once

#include <QDateTime>
#include <QString>

class TRandom {
 public:
  // An integer in [min, max); fails with "min must be less than max" unless min < max.
  static int getInt(int min, int max);
  static double getDouble(double min, double max);
  static bool getBool();
  static double getLatitude();
  static double getLongitude();
  // The zone the offline coordinate lookup gives for a random coordinate.
  static QString getTimeZone();
  static QDateTime getDateTime();
  static QString getString(int count);
};
