// The platform name the program runs on, as the backend's rows name platforms ("windows", "macos", "linux").
#pragma once

#include <QString>

inline QString runningPlatform() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_ANDROID)
  return QStringLiteral("android");
#elif defined(Q_OS_IOS)
  return QStringLiteral("ios");
#else
  return QStringLiteral("linux");
#endif
}
