#include "core/locale/number_format.h"

#include <cmath>

QString formatDecimal(double value, int decimals, const QLocale& locale) {
  QLocale plain(locale);
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  // No "-0,0" for a value that rounds to zero.
  const double scale = std::pow(10.0, decimals);
  if (std::round(value * scale) == 0) value = 0;
  return plain.toString(value, 'f', decimals);
}
