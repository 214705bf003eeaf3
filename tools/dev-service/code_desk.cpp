#include "tools/dev-service/code_desk.h"

#include <sodium.h>

namespace devservice {

std::optional<QString> CodeDesk::request(const QString& phone, qint64 now) {
    std::deque<qint64>& times = requests_[phone];
    while (!times.empty() && times.front() <= now - 60)
        times.pop_front();
    if (times.size() >= kCodesPerMinute) return std::nullopt;
    times.push_back(now);
    const QString code = QStringLiteral("%1").arg(randombytes_uniform(100000), 5, 10, QChar('0'));
    pending_.insert(phone, Pending{code, now + lifetime_, 0});
    return code;
}

bool CodeDesk::redeem(const QString& phone, const QString& code, qint64 now) {
    const auto it = pending_.find(phone);
    if (it == pending_.end()) return false;
    if (it->expires <= now) {
        pending_.erase(it);
        return false;
    }
    const QByteArray given = code.toLatin1();
    const QByteArray live = it->code.toLatin1();
    if (given.size() == live.size() &&
        sodium_memcmp(given.constData(), live.constData(), static_cast<size_t>(live.size())) == 0) {
        pending_.erase(it);
        return true;
    }
    if (++it->wrongGuesses >= kWrongGuesses) pending_.erase(it);
    return false;
}

}  // namespace devservice
