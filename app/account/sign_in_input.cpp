#include "app/account/sign_in_input.h"

#include <QRegularExpression>

namespace quorvane::account {

QString normaliseDigits(const QString& typed) {
    QString text = typed.trimmed();
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        // Both ranges start at a code point whose low four bits are 0, so those bits are the
        // digit's value.
        if ((code >= 0x06F0 && code <= 0x06F9) || (code >= 0x0660 && code <= 0x0669))
            c = QChar(u'0' + (code & 0x0F));
    }
    return text;
}

bool isMobileNumber(const QString& number) {
    // Anchored as a whole: "$" alone would let a trailing line break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("09[0-9]{9}")));
    return pattern.match(number).hasMatch();
}

bool isSmsCode(const QString& code) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{5}")));
    return pattern.match(code).hasMatch();
}

}  // namespace quorvane::account
