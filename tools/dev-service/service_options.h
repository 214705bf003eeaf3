#pragma once

// The service's command line.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "tools/dev-service/test_switches.h"

namespace devservice {

// The default port; the program's default service address (QUORVANE_SERVICE_URL) points here.
inline constexpr quint16 kDefaultPort = 47100;

struct ServiceOptions {
    quint16 port = kDefaultPort;  // 0: a free port chosen by the system
    QString certificate;          // PEM server certificate (with its chain, if any)
    QString privateKey;           // PEM private key of the certificate
    QString seedFile;             // the accounts; empty: mobile-number accounts only
    QString codesFile;
    QString installsFile;
    QString keyFile;                          // the signing key; empty: a random key for this run
    qint64 accessLifetime = 900;              // seconds
    qint64 refreshLifetime = 30 * 24 * 3600;  // seconds
    qint64 codeLifetime = 300;                // seconds
    bool control = false;
    QList<QPair<QString, TestSwitch>> switches;
    bool hashPassword = false;  // only print the hash of the password read from standard input
    // The update feed (update_routes.h): served when the key and the installer are given.
    QString updateKey;        // Ed25519 private key (PEM) that signs the manifests
    QString updateInstaller;  // the installer's file
    QString updateVersion = QStringLiteral("1.2.5");
    QString updatePrefix;  // empty: the build's signing prefix
};

// The options of `arguments` (the program name first); nothing, with the message in `error`,
// when they are wrong. --help and --version are answered by the parser itself.
std::optional<ServiceOptions> parseOptions(const QStringList& arguments, QString* error);

}  // namespace devservice
