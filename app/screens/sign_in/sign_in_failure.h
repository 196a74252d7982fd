#pragma once
// How the sign-in family shows a failure: its text form without a leading "Exception: ".
#include <QString>
#include <exception>

namespace koravel {

QString signInFailureText(const std::exception_ptr& failure);

}  // namespace koravel
