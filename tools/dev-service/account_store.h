#pragma once

// The service's accounts: e-mail accounts with argon2id password hashes seeded from a JSON file,
// and mobile-number accounts, which a first sign-in by SMS code makes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>

namespace devservice {

struct Account {
    QString id;
    QString phone;            // empty when the account has no mobile number
    QString email;            // lower-case; empty when the account has no e-mail address
    QString steamId;          // the linked Steam account (17 digits); empty when none
    QByteArray passwordHash;  // crypto_pwhash_str's argon2id text; empty: no password sign-in
    bool blocked = false;     // signing in answers 403; its sessions have ended
};

class AccountStore {
  public:
    // Reads the seed file: {"accounts": [{"id", "email", "phone", "passwordHash", "blocked",
    // "steamId"}]}, where "id" is required, every other member optional, an account has an e-mail
    // address or a mobile number, no two share one (nor a Steam account), and no other member
    // appears. On failure returns false
    // with the reason in `error` and keeps nothing.
    bool load(const QString& seedFile, QString* error);

    const Account* find(const QString& id) const;
    const Account* findByEmail(const QString& email) const;  // any letter case
    const Account* findByPhone(const QString& phone) const;
    const Account* findBySteamId(const QString& steamId) const;
    // Every linked Steam account.
    QStringList steamIds() const;

    // The account of `phone`, made with a random id when the number signs in the first time.
    const Account& accountForPhone(const QString& phone);

    // Links the Steam account to the account `id`; false when there is no such account, it has a
    // Steam account already, or the Steam account is linked to another one.
    bool linkSteam(const QString& id, const QString& steamId);

    // True when `password` matches the account's hash. With no account (or one without a
    // password) the check still costs one hash verification, so timing tells nothing.
    bool checkPassword(const Account* account, const QString& password) const;

  private:
    std::deque<Account> accounts_;  // a deque keeps references stable as accounts are added
};

// The argon2id hash of `password` in crypto_pwhash_str's text form (the seed file's
// "passwordHash"), with libsodium's interactive limits; empty on failure.
QByteArray hashPassword(const QByteArray& password);

}  // namespace devservice
