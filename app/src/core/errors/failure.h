// One reading of a caught failure, decided by its type and fields, never by its text: the error service, the
// account pages, the authentication holder and the backend client all decide what happens next from it.
#pragma once

#include <QString>
#include <exception>

enum class TFailureKind {
  network,       // no answer: no connection, host not found, connection refused or reset
  timeout,       // no answer within the time limit
  refused,       // the backend answered no: a server function's status, a table request's code
  auth,          // the authentication service answered no, with its code and status
  translatable,  // carries its own user text
  other,
};

struct TFailure {
  TFailureKind kind = TFailureKind::other;
  // refused and auth: the answer's HTTP status (0 when unknown).
  int status = 0;
  // auth: the service's error code; refused: the table error's code, or the "code" of a function's answer.
  QString code;
  // auth: the service says the session is no longer valid (no session, or a refused token).
  bool sessionRefused = false;
  // network and timeout: a request of the authentication client that it tries again by itself (a session
  // refresh in the background).
  bool retriedByAuthClient = false;

  // The request got no answer at all.
  bool isConnectivity() const { return kind == TFailureKind::network || kind == TFailureKind::timeout; }
};

TFailure classifyFailure(const std::exception_ptr& error);
