/*
 * Makes the verifier and challenge pair for one Steam sign-in from system randomness and SHA-256.
 */
#include "app/steam_sign_in/steam_challenge.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace quorvane {

namespace {

constexpr int kVerifierBytes = 48;

}  // namespace

SteamChallenge SteamChallenge::make() {
    // The 48 bytes are held as 12 32-bit words, the unit fillRange fills.
    std::array<quint32, kVerifierBytes / sizeof(quint32)> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), kVerifierBytes);
    QString verifier = QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QString challenge = challengeFor(verifier);
    return {std::move(verifier), std::move(challenge)};
}

QString SteamChallenge::challengeFor(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace quorvane
