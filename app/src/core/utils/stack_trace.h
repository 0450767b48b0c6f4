// The call stack of the current thread, captured cheaply and turned into text only when it is needed.
#pragma once

#include <QString>
#include <vector>

class TStackTrace {
 public:
  // The caller's stack; skip leaves out that many innermost frames above the caller.
  static TStackTrace capture(int skip = 0);

  // One frame per line: "#<n>      <function> (<module>+0x<offset>)".
  QString toString() const;
  bool isEmpty() const { return m_frames.empty(); }

 private:
  std::vector<void*> m_frames;
};

inline QString currentStackTrace() { return TStackTrace::capture(1).toString(); }
