// The text form of a failure, as the staff screens show it after "Error: ".
#pragma once

#include <QString>
#include <exception>

QString adminFailureText(const std::exception_ptr& error);
