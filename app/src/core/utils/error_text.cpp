/*
 * Turns failures and loosely typed values into text. The two functions for failures rethrow the
 * stored exception inside a try block, since only a handler can tell its type: errorText picks a
 * wording by catch clause, errorTypeName asks the C++ runtime for the name. variantText calls
 * itself for nested values and also serves thrown maps.
 */
#include "core/utils/error_text.h"

#include "core/locale/translatable.h"

#include <QJsonValue>
#include <QStringList>
#include <QVariantMap>
#include <typeinfo>

#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
#include <cxxabi.h>
#include <cstdlib>
#endif

QString variantText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("null");
  switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject: {
      // QVariantMap keeps its keys sorted, so even a hash gives the same text each time: b = 1 and
      // a = [2, null] become "{a: [2, null], b: 1}".
      const QVariantMap map = value.toMap();
      QStringList parts;
      for (auto it = map.cbegin(); it != map.cend(); ++it) parts << it.key() + QStringLiteral(": ") + variantText(it.value());
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QJsonArray: {
      QStringList parts;
      for (const QVariant& item : value.toList()) parts << variantText(item);
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Unwrapped first, so that an object, array or null inside takes its own branch above.
    case QMetaType::QJsonValue: return variantText(value.toJsonValue().toVariant());
    default: return value.toString();
  }
}

QString errorText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("Unknown error");
  // Clauses are tried from the top, so the more specific types have to stay above the general
  // ones.
  try {
    std::rethrow_exception(error);
  } catch (const TTranslatableException& e) {
    return e.text().en();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (const QString& text) {
    return text;
  } catch (const char* text) {
    return QString::fromUtf8(text);
  } catch (const QVariantMap& map) {
    return variantText(map);
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString errorTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown");
#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
  try {
    std::rethrow_exception(error);
  } catch (...) {
    // The runtime knows this type only while an exception is being handled, hence the rethrow; it
    // can be null for an exception from another language.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return QStringLiteral("unknown");
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && readable ? readable : type->name());
    // The demangler allocates with malloc, so the buffer is released with free, after the name was
    // copied; free accepts the null of a failed call.
    std::free(readable);
    return name;
  }
#else
  return QStringLiteral("exception");
#endif
}
