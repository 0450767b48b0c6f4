/*
 * Builds the log text of a request that ran out of time.
 */
#include "core/errors/network.exceptions.h"

// Splits the limit into clock parts: 90500 ms gives 0 hours, 1 minute, 30 seconds and a remainder
// of 500 ms. Hours are not padded; minutes and seconds take two digits, so the text has "0:01:30".
TTimeoutException::TTimeoutException(int milliseconds)
    : TNetworkException(QStringLiteral("TimeoutException after %1:%2:%3.%4000: Future not completed")
                            .arg(milliseconds / 3600000)
                            .arg(milliseconds / 60000 % 60, 2, 10, QLatin1Char('0'))
                            .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
                            .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'))) {}
