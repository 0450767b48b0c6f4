/*
 * Throws the stored exception again and lets the catch clauses sort it into a kind, copying
 * status, code and session flags where the type carries them.
 */
#include "core/errors/failure.h"

#include "core/errors/network.exceptions.h"
#include "core/errors/supabase.exceptions.h"
#include "core/locale/translatable.h"

#include <QVariantMap>

TFailure classifyFailure(const std::exception_ptr& error) {
  TFailure failure;
  // Rethrowing a null pointer is undefined, so an empty one is returned as kind other.
  if (!error) return failure;
  try {
    std::rethrow_exception(error);
  } catch (const TTranslatableException&) {
    failure.kind = TFailureKind::translatable;
  } catch (const TTimeoutException&) {
    failure.kind = TFailureKind::timeout;
  } catch (const TNetworkException&) {
    failure.kind = TFailureKind::network;
  } catch (const TAuthException& e) {
    failure.status = e.statusCode().toInt();
    failure.code = e.code();
    switch (e.noAnswer()) {
      case TNoAnswer::timedOut: failure.kind = TFailureKind::timeout; break;
      case TNoAnswer::unreachable: failure.kind = TFailureKind::network; break;
      case TNoAnswer::none:
        failure.kind = TFailureKind::auth;
        failure.sessionRefused = e.isSessionRefusal();
        break;
    }
    // Set after the switch because it depends on the kind chosen there: a retryable fetch that did
    // get an answer is auth and stays false.
    failure.retriedByAuthClient = failure.kind != TFailureKind::auth && e.kind() == TAuthException::Kind::retryableFetch;
  } catch (const TFunctionException& e) {
    failure.kind = TFailureKind::refused;
    failure.status = e.status();
    // Details that can't convert to a map give an empty one, so the code stays empty, as it does
    // for a numeric "code".
    const QVariant code = e.details().toMap().value(QStringLiteral("code"));
    if (code.typeId() == QMetaType::QString) failure.code = code.toString();
  } catch (const TPostgrestException& e) {
    failure.kind = TFailureKind::refused;
    failure.code = e.code();
  } catch (...) {
  }
  return failure;
}
