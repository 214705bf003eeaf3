#pragma once

#include <QString>

// What the sign-in screens accept as typed (also used by the Steam sign-in's registration).
namespace quorvane::account {

// Trims surrounding white space and writes Persian (U+06F0-U+06F9) and Arabic-Indic
// (U+0660-U+0669) digits as ASCII digits of the same value; every other character stays, so a
// number typed with spaces or dashes inside still fails its pattern.
QString normaliseDigits(const QString& typed);

// An Iranian mobile number as the service takes it: 11 ASCII digits beginning with 09.
bool isMobileNumber(const QString& number);
// An SMS sign-in code: exactly five ASCII digits.
bool isSmsCode(const QString& code);

}  // namespace quorvane::account
