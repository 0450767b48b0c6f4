#include "features/admin/domain/bloc/admin_failure.h"

#include <stdexcept>
#include <typeinfo>

QString adminFailureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // A plain failure (the repositories' own) reads as "Exception: " and its message.
    const bool plain = typeid(e) == typeid(std::runtime_error) || typeid(e) == typeid(std::exception);
    return (plain ? QStringLiteral("Exception: ") : QString()) + QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}
