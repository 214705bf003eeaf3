#include "tools/dev-service/service_options.h"

#include <QCommandLineParser>

namespace devservice {
namespace {

// "PATH=VALUE" with PATH starting with "/".
std::optional<QPair<QString, QString>> pathAndValue(const QString& text) {
    const qsizetype split = text.indexOf('=');
    if (split <= 0 || !text.startsWith('/')) return std::nullopt;
    return QPair<QString, QString>{text.left(split), text.mid(split + 1)};
}

std::optional<qint64> integerIn(const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

TestSwitch& switchFor(ServiceOptions& options, const QString& path) {
    for (auto& [switchPath, testSwitch] : options.switches) {
        if (switchPath == path) return testSwitch;
    }
    options.switches.append({path, TestSwitch{}});
    return options.switches.back().second;
}

}  // namespace

std::optional<ServiceOptions> parseOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The development account service: the account interface over HTTPS on 127.0.0.1.\n"
        "Prints its address (https://127.0.0.1:PORT) on standard output once it listens; logs to "
        "standard error, sign-in codes included.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port on 127.0.0.1 (0: any free port).", "port",
                                  QString::number(kDefaultPort));
    const QCommandLineOption certificate("certificate", "Server certificate (PEM).", "file");
    const QCommandLineOption privateKey("private-key", "Its private key (PEM).", "file");
    const QCommandLineOption seed("seed", "Accounts to start with (JSON).", "file");
    const QCommandLineOption codes("codes-file", "Append each sign-in code as \"PHONE CODE\".",
                                   "file");
    const QCommandLineOption installs(
        "installs-file", "Append each install record as \"INSTALL-ID VERSION ACCOUNT\".", "file");
    const QCommandLineOption keyFile(
        "key-file", "Signing key of the access tokens (made when missing; default: random).",
        "file");
    const QCommandLineOption accessLifetime("access-lifetime", "Access-token lifetime in seconds.",
                                            "seconds", "900");
    const QCommandLineOption refreshLifetime(
        "refresh-lifetime", "Refresh-token lifetime in seconds.", "seconds", "2592000");
    const QCommandLineOption codeLifetime("code-lifetime", "Sign-in code lifetime in seconds.",
                                          "seconds", "300");
    const QCommandLineOption control("control", "Serve the /dev/ control routes (loopback only).");
    const QCommandLineOption status("status", "Answer PATH with STATUS.", "path=status");
    const QCommandLineOption delay("delay", "Answer PATH after MS milliseconds.", "path=ms");
    const QCommandLineOption redirect("redirect", "Answer PATH with 302 to URL.", "path=url");
    const QCommandLineOption malformed(
        "malformed",
        "Answer PATH with a malformed body: text, array, utf8, bom, truncated, oversized, empty.",
        "path=kind");
    const QCommandLineOption hash(
        "hash-password", "Print the argon2id hash of the password on standard input, and exit.");
    const QCommandLineOption updateKey("update-key", "Signing key of the update feed (PEM).",
                                       "file");
    const QCommandLineOption updateInstaller("update-installer",
                                             "Installer served by the update feed.", "file");
    const QCommandLineOption updateVersion("update-version", "Version of that installer.",
                                           "version", QStringLiteral("1.2.5"));
    const QCommandLineOption updatePrefix("update-prefix", "Signing prefix of the feed.", "text");
    parser.addOptions(
        {port,          certificate,    privateKey,      seed,         codes,     installs,
         keyFile,       accessLifetime, refreshLifetime, codeLifetime, control,   status,
         delay,         redirect,       malformed,       hash,         updateKey, updateInstaller,
         updateVersion, updatePrefix});
    parser.process(arguments);
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    ServiceOptions options;
    options.hashPassword = parser.isSet(hash);
    if (options.hashPassword) return options;

    const auto number = [&](const QCommandLineOption& option, qint64 low, qint64 high,
                            qint64* out) {
        const auto value = integerIn(parser.value(option), low, high);
        if (!value) {
            *error = QStringLiteral("--%1 must be a whole number from %2 to %3")
                         .arg(option.names().first())
                         .arg(low)
                         .arg(high);
            return false;
        }
        *out = *value;
        return true;
    };
    qint64 portNumber = 0;
    constexpr qint64 kTenYears = 315'360'000;
    if (!number(port, 0, 65535, &portNumber) ||
        !number(accessLifetime, 1, kTenYears, &options.accessLifetime) ||
        !number(refreshLifetime, 1, kTenYears, &options.refreshLifetime) ||
        !number(codeLifetime, 1, kTenYears, &options.codeLifetime)) {
        return std::nullopt;
    }
    options.port = static_cast<quint16>(portNumber);
    options.certificate = parser.value(certificate);
    options.privateKey = parser.value(privateKey);
    if (options.certificate.isEmpty() || options.privateKey.isEmpty()) {
        *error = QStringLiteral(
            "--certificate and --private-key are required (scripts/make-dev-certificates makes "
            "them)");
        return std::nullopt;
    }
    options.seedFile = parser.value(seed);
    options.codesFile = parser.value(codes);
    options.installsFile = parser.value(installs);
    options.keyFile = parser.value(keyFile);
    options.control = parser.isSet(control);
    options.updateKey = parser.value(updateKey);
    options.updateInstaller = parser.value(updateInstaller);
    options.updateVersion = parser.value(updateVersion);
    options.updatePrefix = parser.value(updatePrefix);
    if (options.updateKey.isEmpty() != options.updateInstaller.isEmpty()) {
        *error = QStringLiteral("--update-key and --update-installer go together");
        return std::nullopt;
    }

    const auto switches = [&](const QCommandLineOption& option, auto apply) {
        for (const QString& text : parser.values(option)) {
            const auto entry = pathAndValue(text);
            if (!entry || !apply(switchFor(options, entry->first), entry->second)) {
                *error = QStringLiteral("--%1 %2: not a valid path=value")
                             .arg(option.names().first(), text);
                return false;
            }
        }
        return true;
    };
    const auto integerField = [](int TestSwitch::*field, qint64 low, qint64 high) {
        return [=](TestSwitch& testSwitch, const QString& text) {
            const auto value = integerIn(text, low, high);
            if (value) testSwitch.*field = static_cast<int>(*value);
            return value.has_value();
        };
    };
    const bool switchesRead = switches(status, integerField(&TestSwitch::status, 100, 599)) &&
                              switches(delay, integerField(&TestSwitch::delayMs, 1, 600000)) &&
                              switches(redirect,
                                       [](TestSwitch& testSwitch, const QString& text) {
                                           testSwitch.redirect = text;
                                           return !text.isEmpty();
                                       }) &&
                              switches(malformed, [](TestSwitch& testSwitch, const QString& text) {
                                  const auto kind = malformationNamed(text);
                                  if (kind) testSwitch.malformation = *kind;
                                  return kind.has_value();
                              });
    if (!switchesRead) return std::nullopt;
    return options;
}

}  // namespace devservice
