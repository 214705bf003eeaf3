#pragma once

#include <QString>

namespace quorvane {

// The proof behind one Steam sign-in: the browser carries the challenge to the service, and only
// the program that made it holds the verifier the service checks it against at the exchange.
struct SteamChallenge {
    QString verifier;   // 48 random bytes as base64url: 64 characters, no padding
    QString challenge;  // SHA-256 of the verifier's UTF-8, 64 lower-case hexadecimal digits

    // A fresh pair from the system's cryptographically secure generator.
    static SteamChallenge make();
    // The challenge that belongs to verifier.
    static QString challengeFor(const QString& verifier);
};

}  // namespace quorvane
