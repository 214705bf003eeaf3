#include "tools/dev-service/account_store.h"

#include <sodium.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace devservice {
namespace {

const QRegularExpression& mobilePattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("09[0-9]{9}")));
    return pattern;
}

const QRegularExpression& steamIdPattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{17}")));
    return pattern;
}

// The hash every failed look-up is checked against, so that an unknown address costs as much as
// a wrong password.
const QByteArray& decoyHash() {
    static const QByteArray hash = hashPassword(QByteArrayLiteral("decoy"));
    return hash;
}

bool readAccount(const QJsonValue& value, Account* account, QString* error) {
    if (!value.isObject()) {
        *error = QStringLiteral("every account must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    static const QSet<QString> known = {"id",           "email",   "phone",
                                        "passwordHash", "blocked", "steamId"};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            *error = QStringLiteral("unknown member \"%1\"").arg(it.key());
            return false;
        }
    }
    const QJsonValue id = object.value("id");
    if (!id.isString() || id.toString().isEmpty()) {
        *error = QStringLiteral("an account without an \"id\"");
        return false;
    }
    account->id = id.toString();
    for (const char* name : {"email", "phone", "passwordHash", "steamId"}) {
        const QJsonValue member = object.value(QLatin1String(name));
        if (!member.isUndefined() && !member.isString()) {
            *error = QStringLiteral("account %1: \"%2\" must be a string").arg(account->id, name);
            return false;
        }
    }
    account->email = object.value("email").toString().toLower();
    account->phone = object.value("phone").toString();
    account->passwordHash = object.value("passwordHash").toString().toLatin1();
    account->steamId = object.value("steamId").toString();
    const QJsonValue blocked = object.value("blocked");
    if (!blocked.isUndefined() && !blocked.isBool()) {
        *error = QStringLiteral("account %1: \"blocked\" must be true or false").arg(account->id);
        return false;
    }
    account->blocked = blocked.toBool(false);
    if (account->email.isEmpty() && account->phone.isEmpty()) {
        *error = QStringLiteral("account %1 has neither an e-mail address nor a mobile number")
                     .arg(account->id);
        return false;
    }
    if (!account->phone.isEmpty() && !mobilePattern().match(account->phone).hasMatch()) {
        *error =
            QStringLiteral("account %1: \"phone\" must read 09 and nine digits").arg(account->id);
        return false;
    }
    if (!account->steamId.isEmpty() && !steamIdPattern().match(account->steamId).hasMatch()) {
        *error = QStringLiteral("account %1: \"steamId\" must be 17 digits").arg(account->id);
        return false;
    }
    if (!account->passwordHash.isEmpty() &&
        !account->passwordHash.startsWith(crypto_pwhash_argon2id_STRPREFIX)) {
        *error = QStringLiteral("account %1: \"passwordHash\" must be an argon2id hash")
                     .arg(account->id);
        return false;
    }
    if (account->passwordHash.size() >= crypto_pwhash_STRBYTES) {
        *error = QStringLiteral("account %1: \"passwordHash\" is too long").arg(account->id);
        return false;
    }
    return true;
}

}  // namespace

bool AccountStore::load(const QString& seedFile, QString* error) {
    QFile file(seedFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(seedFile, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value("accounts").isArray()) {
        *error = QStringLiteral("%1 is not an object with an \"accounts\" list").arg(seedFile);
        return false;
    }
    std::deque<Account> accounts;
    QSet<QString> ids, emails, phones, steamIds;
    for (const QJsonValue& value : document.object().value("accounts").toArray()) {
        Account account;
        if (!readAccount(value, &account, error)) {
            error->prepend(seedFile + QStringLiteral(": "));
            return false;
        }
        const bool duplicate = ids.contains(account.id) ||
                               (!account.email.isEmpty() && emails.contains(account.email)) ||
                               (!account.phone.isEmpty() && phones.contains(account.phone)) ||
                               (!account.steamId.isEmpty() && steamIds.contains(account.steamId));
        if (duplicate) {
            *error = QStringLiteral(
                         "%1: account %2 repeats an id, e-mail address, mobile number or Steam "
                         "account")
                         .arg(seedFile, account.id);
            return false;
        }
        ids.insert(account.id);
        if (!account.email.isEmpty()) emails.insert(account.email);
        if (!account.phone.isEmpty()) phones.insert(account.phone);
        if (!account.steamId.isEmpty()) steamIds.insert(account.steamId);
        accounts.push_back(std::move(account));
    }
    accounts_ = std::move(accounts);
    return true;
}

const Account* AccountStore::find(const QString& id) const {
    for (const Account& account : accounts_) {
        if (account.id == id) return &account;
    }
    return nullptr;
}

const Account* AccountStore::findByEmail(const QString& email) const {
    const QString wanted = email.toLower();
    for (const Account& account : accounts_) {
        if (!account.email.isEmpty() && account.email == wanted) return &account;
    }
    return nullptr;
}

const Account* AccountStore::findByPhone(const QString& phone) const {
    for (const Account& account : accounts_) {
        if (!account.phone.isEmpty() && account.phone == phone) return &account;
    }
    return nullptr;
}

const Account* AccountStore::findBySteamId(const QString& steamId) const {
    for (const Account& account : accounts_) {
        if (!account.steamId.isEmpty() && account.steamId == steamId) return &account;
    }
    return nullptr;
}

QStringList AccountStore::steamIds() const {
    QStringList ids;
    for (const Account& account : accounts_) {
        if (!account.steamId.isEmpty()) ids.append(account.steamId);
    }
    return ids;
}

bool AccountStore::linkSteam(const QString& id, const QString& steamId) {
    if (steamId.isEmpty() || findBySteamId(steamId) != nullptr) return false;
    for (Account& account : accounts_) {
        if (account.id != id) continue;
        if (!account.steamId.isEmpty()) return false;
        account.steamId = steamId;
        return true;
    }
    return false;
}

const Account& AccountStore::accountForPhone(const QString& phone) {
    if (const Account* account = findByPhone(phone)) return *account;
    Account account;
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    account.id =
        QStringLiteral("phone-") +
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
    account.phone = phone;
    accounts_.push_back(std::move(account));
    return accounts_.back();
}

bool AccountStore::checkPassword(const Account* account, const QString& password) const {
    const bool usable = account != nullptr && !account->passwordHash.isEmpty();
    const QByteArray hash = usable ? account->passwordHash : decoyHash();
    const QByteArray bytes = password.toUtf8();
    const bool matches =
        crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                 static_cast<unsigned long long>(bytes.size())) == 0;
    return usable && matches;
}

QByteArray hashPassword(const QByteArray& password) {
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            text, password.constData(), static_cast<unsigned long long>(password.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    return QByteArray(text);
}

}  // namespace devservice
