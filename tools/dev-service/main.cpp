// quorvane-dev-service: the account interface over HTTPS on 127.0.0.1, for development runs and
// tests. Never shipped.

#include <sodium.h>

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTextStream>
#include <cstdio>

#include "tools/dev-service/account_routes.h"
#include "tools/dev-service/control_routes.h"
#include "tools/dev-service/dev_service.h"
#include "tools/dev-service/service_options.h"
#include "tools/dev-service/steam_routes.h"
#include "tools/dev-service/update_routes.h"
#include "update_manifest/update_settings.h"

namespace {

// Every startup failure goes through here: one prefixed line on stderr and exit status 2, which
// main returns.
int fail(const QString& message) {
    std::fprintf(stderr, "quorvane-dev-service: %s\n", qPrintable(message));
    return 2;
}

// On success *error is left as it was, so main detects failure by a non-empty error; an empty but
// readable file passes that check and is caught by the PEM check below.
QByteArray readFile(const QString& name, QString* error) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(name, file.errorString());
        return {};
    }
    return file.readAll();
}

// The hash of the first line of standard input (the password, without its line end).
int printPasswordHash() {
    // readLine drops the line end and reads only the first line, so a trailing newline from a pipe
    // is not hashed.
    QTextStream in(stdin);
    const QByteArray password = in.readLine().toUtf8();
    if (password.isEmpty()) return fail(QStringLiteral("no password on standard input"));
    const QByteArray hash = devservice::hashPassword(password);
    // An empty hash is the failure signal from hashPassword.
    if (hash.isEmpty()) return fail(QStringLiteral("hashing failed"));
    std::printf("%s\n", hash.constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-dev-service"));
    // A negative result means libsodium could not start; it must run before any hashing or key
    // generation below.
    if (sodium_init() < 0) return fail(QStringLiteral("libsodium did not start"));

    QString error;
    const auto options = devservice::parseOptions(QCoreApplication::arguments(), &error);
    if (!options) return fail(error);
    // Hash mode returns before any certificate or key file is read, so it needs no TLS files.
    if (options->hashPassword) return printPasswordHash();

    const QByteArray certificateBytes = readFile(options->certificate, &error);
    if (!error.isEmpty()) return fail(error);
    const QByteArray keyBytes = readFile(options->privateKey, &error);
    if (!error.isEmpty()) return fail(error);
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateBytes, QSsl::Pem);
    // QSslKey needs the algorithm up front, so EC is tried first and RSA second; a key that is
    // still null parsed as neither.
    QSslKey key(keyBytes, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        return fail(QStringLiteral("%1 and %2 must hold a PEM certificate and its private key")
                        .arg(options->certificate, options->privateKey));
    }

    // Without a key file, a fresh random signing key is made on each run; an empty key from either
    // source stops startup.
    const QByteArray signingKey = options->keyFile.isEmpty()
                                      ? devservice::randomSigningKey()
                                      : devservice::signingKeyFromFile(options->keyFile, &error);
    if (signingKey.isEmpty()) return fail(error);

    devservice::ServiceState state(signingKey, options->accessLifetime, options->refreshLifetime,
                                   options->codeLifetime);
    // The record file paths go into the shared state before any route handler is built.
    state.codesFile = options->codesFile;
    state.installsFile = options->installsFile;
    if (!options->seedFile.isEmpty() && !state.accounts.load(options->seedFile, &error)) {
        return fail(error);
    }
    // Switches given on the command line are installed before the service starts listening.
    for (const auto& [path, testSwitch] : options->switches)
        state.switches.set(path, testSwitch);

    devservice::RequestRouter router;
    devservice::addAccountRoutes(router, state);
    devservice::addSteamRoutes(router, state);
    // The same control flag also decides, further down, whether addUpdateRoutes gets its control
    // behaviour.
    if (options->control) devservice::addControlRoutes(router, state);
    devservice::UpdateFeed updateFeed;
    if (!options->updateKey.isEmpty()) {
        // The feed is loaded only when an update key is given; without an explicit prefix the
        // build's signing prefix is used. A returned value is an error message.
        const auto failure = devservice::loadUpdateFeed(
            updateFeed, options->updateKey, options->updateInstaller, options->updateVersion,
            options->updatePrefix.isEmpty() ? QString::fromLatin1(quorvane::buildSigningPrefix())
                                            : options->updatePrefix);
        if (failure) return fail(*failure);
    }
    // Update routes are registered even when no feed was loaded.
    devservice::addUpdateRoutes(router, updateFeed, state.log, options->control);

    devservice::DevService service(state, router);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    service.sslSetup(tls);
    // The port actually returned, not options->port, is used for the origin below; zero means
    // listening failed.
    const quint16 port = service.listen(QHostAddress::LocalHost, options->port);
    if (port == 0) {
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options->port));
    }

    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(port);
    // The feed origin can only be filled in now, because the port is known only after listen.
    updateFeed.origin = quorvane::FeedOrigin{"127.0.0.1", port};
    state.log.line(QStringLiteral("listening on %1%2")
                       .arg(origin, options->control
                                        ? QStringLiteral(" with the /dev/ control routes")
                                        : QString()));
    // The origin goes to stdout and is flushed at once so a process reading stdout sees it
    // immediately; log lines go to stderr.
    std::printf("%s\n", qPrintable(origin));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
