/*
 * Collects bare return addresses in capture() and looks up their symbols only in toString(); on
 * platforms other than glibc and Apple's, both return empty results.
 */
#include "core/utils/stack_trace.h"

#include <QStringList>

#if defined(__GLIBC__) || defined(__APPLE__)
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace {

QString demangle(const char* symbol) {
  int status = 0;
  // The buffer comes from malloc, hence the free() below, which accepts null. A symbol that is not
  // a mangled C++ name, such as main, fails here and is shown as it stands.
  char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  QString text = QString::fromUtf8(status == 0 && readable ? readable : symbol);
  std::free(readable);
  return text;
}

}  // namespace

TStackTrace TStackTrace::capture(int skip) {
  constexpr int maxFrames = 64;
  void* frames[maxFrames];
  const int count = backtrace(frames, maxFrames);
  TStackTrace trace;
  // Frame 0 is this function.
  for (int i = 1 + qMax(0, skip); i < count; ++i) trace.m_frames.push_back(frames[i]);
  return trace;
}

QString TStackTrace::toString() const {
  QStringList lines;
  int n = 0;
  for (void* frame : m_frames) {
    Dl_info info{};
    QString function = QStringLiteral("<unknown>");
    QString module = QStringLiteral("?");
    quintptr offset = reinterpret_cast<quintptr>(frame);
    if (dladdr(frame, &info)) {
      if (info.dli_sname) function = demangle(info.dli_sname);
      if (info.dli_fname) module = QString::fromUtf8(info.dli_fname).section(QLatin1Char('/'), -1);
      // Subtracting the load base gives an offset that does not depend on where the module was
      // loaded; without a dladdr match the full address is shown.
      offset -= reinterpret_cast<quintptr>(info.dli_fbase);
    }
    lines << QStringLiteral("#%1      %2 (%3+0x%4)").arg(n++).arg(function, module, QString::number(offset, 16));
  }
  return lines.join(QLatin1Char('\n'));
}

#else

TStackTrace TStackTrace::capture(int) { return {}; }
QString TStackTrace::toString() const { return {}; }

#endif
