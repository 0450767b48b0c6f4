// Readable forms of a caught failure, whatever was thrown.
#pragma once

#include <QString>
#include <QVariant>
#include <exception>

// The failure's text: the English text of a TTranslatableException, what() of a std::exception, a thrown
// QString or text, a thrown QVariantMap written as "{key: value, …}"; "Unknown error" for anything else.
QString errorText(const std::exception_ptr& error);
// The thrown object's type name ("std::runtime_error").
QString errorTypeName(const std::exception_ptr& error);
// A value as the error texts write it: maps as "{key: value, …}", lists as "[a, b]", null as "null".
QString variantText(const QVariant& value);
