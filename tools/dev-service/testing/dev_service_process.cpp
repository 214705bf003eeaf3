/*
 * Runs the development service binary as a child process for tests and talks to it over HTTPS. The
 * constructor first makes or reuses the shared certificates. It then writes the seed accounts into
 * a private temporary folder, with passwords hashed by the same binary's --hash-password mode.
 * Next it starts the service on port 0 with control enabled and takes the first line it prints as
 * the origin. Any failure leaves error_ set and origin_ empty, which is what started() reports.
 * Every request is synchronous, and each one drains the service's standard error into the kept
 * log.
 */
#include "tools/dev-service/testing/dev_service_process.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace devservice {
namespace {

// The certificates are shared by every test of the build tree: the script keeps valid ones.
QString certificateFolder() {
    return QStringLiteral(QV_DEV_SERVICE_CERTIFICATES);
}

// A missing or unreadable file reads as empty text, so codeFor and installs answer nothing before
// the service has written its files.
QString readText(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QByteArray hashOf(const QString& password, QString* error) {
    QProcess hasher;
    hasher.start(QStringLiteral(QV_DEV_SERVICE_PATH), {QStringLiteral("--hash-password")});
    // The password goes in on standard input with a newline, and closing the write channel lets
    // the hasher see the end of its input.
    hasher.write(password.toUtf8() + '\n');
    hasher.closeWriteChannel();
    // A binary that fails to start also lands here, because waitForFinished then returns false;
    // error is dereferenced, so it must not be null.
    if (!hasher.waitForFinished(30000) || hasher.exitCode() != 0) {
        *error = QStringLiteral("--hash-password failed: ") +
                 QString::fromUtf8(hasher.readAllStandardError());
        return {};
    }
    return hasher.readAllStandardOutput().trimmed();
}

}  // namespace

QJsonObject Exchange::json() const {
    return QJsonDocument::fromJson(body).object();
}

DevServiceProcess::DevServiceProcess(const QList<SeedAccount>& accounts,
                                     const QStringList& options) {
    const QString tls = certificates(&error_);
    if (tls.isEmpty()) return;

    // The id and blocked members are always written, and the others only when non-empty; one
    // failed hash abandons the whole start with origin_ still empty.
    QJsonArray seeded;
    for (const SeedAccount& account : accounts) {
        QJsonObject object{{"id", account.id}, {"blocked", account.blocked}};
        if (!account.email.isEmpty()) object.insert("email", account.email);
        if (!account.phone.isEmpty()) object.insert("phone", account.phone);
        if (!account.steamId.isEmpty()) object.insert("steamId", account.steamId);
        if (!account.password.isEmpty()) {
            const QByteArray hash = hashOf(account.password, &error_);
            if (hash.isEmpty()) return;
            object.insert("passwordHash", QString::fromLatin1(hash));
        }
        seeded.append(object);
    }
    QFile seed(folder_.filePath("accounts.json"));
    if (!seed.open(QIODevice::WriteOnly) ||
        seed.write(QJsonDocument(QJsonObject{{"accounts", seeded}}).toJson()) < 0) {
        error_ = QStringLiteral("cannot write the seed file");
        return;
    }
    seed.close();

    // Port 0 lets the service pick a free port, and the codes and installs files live in this
    // instance's own temporary folder.
    QStringList arguments{"--port",          "0",
                          "--certificate",   tls + "/server.crt",
                          "--private-key",   tls + "/server.key",
                          "--seed",          seed.fileName(),
                          "--codes-file",    folder_.filePath("codes"),
                          "--installs-file", folder_.filePath("installs"),
                          "--control"};
    arguments += options;
    process_.start(QStringLiteral(QV_DEV_SERVICE_PATH), arguments);
    // Polls in 100 ms steps for up to 10 seconds until a whole line is readable or the process has
    // ended; a process that never ran is NotRunning at once, so its empty line fails the prefix
    // check below.
    const QDeadlineTimer deadline(10000);
    while (!process_.canReadLine() && process_.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        process_.waitForReadyRead(100);
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("https://127.0.0.1:"))) {
        error_ = QStringLiteral("the service did not start: ") + QString::fromUtf8(log());
        return;
    }
    origin_ = line;
}

DevServiceProcess::~DevServiceProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // The service gets 5 seconds to end after terminate before it is killed.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString DevServiceProcess::certificates(QString* error) {
    // The flag is set only after a successful run, so the script runs once per program when it
    // succeeds, and the next call retries after a failure or a run past 60 seconds.
    static bool made = false;
    if (!made) {
        QProcess script;
        script.start(QStringLiteral(QV_MAKE_DEV_CERTIFICATES), {certificateFolder()});
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            *error = QStringLiteral("make-dev-certificates failed: ") +
                     QString::fromUtf8(script.readAllStandardError());
            return {};
        }
        made = true;
    }
    return certificateFolder();
}

QString DevServiceProcess::caFile() const {
    return certificateFolder() + "/ca.crt";
}

QList<QSslCertificate> DevServiceProcess::authority() const {
    return QSslCertificate::fromPath(caFile(), QSsl::Pem);
}

// Every line is scanned and each match overwrites the last, so the newest wins: the lines "A 111"
// then "A 222" give "222" for "A". A line without exactly two space-separated fields is ignored.
QString DevServiceProcess::codeFor(const QString& phone) const {
    QString code;
    for (const QString& line : readText(folder_.filePath("codes")).split('\n')) {
        const QStringList parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == phone) code = parts[1];
    }
    return code;
}

QStringList DevServiceProcess::installs() const {
    // SkipEmptyParts drops the empty piece after the final newline.
    return readText(folder_.filePath("installs")).split('\n', Qt::SkipEmptyParts);
}

bool DevServiceProcess::control(const QString& path, const QJsonObject& body) {
    const Exchange answer = post(path, body);
    // An exchange that got no answer has status 0, so it counts as false.
    return answer.status >= 200 && answer.status <= 299;
}

QJsonObject DevServiceProcess::state() {
    return get("/dev/state").json();
}

QByteArray DevServiceProcess::log() {
    // Appends only what arrived since the last call, so output read earlier stays in log_.
    log_ += process_.readAllStandardError();
    return log_;
}

Exchange DevServiceProcess::post(const QString& path, const QJsonObject& body,
                                 const QByteArray& bearer, int timeoutMs) {
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                "application/json; charset=utf-8", bearer, timeoutMs);
}

Exchange DevServiceProcess::postBytes(const QString& path, const QByteArray& body,
                                      const QByteArray& contentType, int timeoutMs) {
    return send("POST", path, body, contentType, {}, timeoutMs);
}

Exchange DevServiceProcess::get(const QString& path, int timeoutMs) {
    return send("GET", path, {}, {}, {}, timeoutMs);
}

Exchange DevServiceProcess::send(const QByteArray& method, const QString& path,
                                 const QByteArray& body, const QByteArray& contentType,
                                 const QByteArray& bearer, int timeoutMs) {
    // url() joins origin_ and path as text, so path must begin with "/"; the authority is reread
    // from ca.crt on each request and added to the default trust.
    QNetworkRequest request(url(path));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(authority());
    request.setSslConfiguration(tls);
    // Redirects are not followed, so a 3xx status and its Location header reach the caller.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A transfer that stalls for timeoutMs is aborted; the reply then finishes with an error, and
    // status stays 0 when no HTTP status arrived.
    request.setTransferTimeout(timeoutMs);
    if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!bearer.isEmpty()) request.setRawHeader("authorization", "Bearer " + bearer);

    QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks in a local event loop until finished, which is emitted after success, error and
    // timeout alike.
    loop.exec();

    Exchange exchange;
    exchange.error = reply->error();
    exchange.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    exchange.body = reply->readAll();
    exchange.location = reply->rawHeader("Location");
    // The reply is freed by the event loop later, after its data has been copied out.
    reply->deleteLater();
    log();
    return exchange;
}

}  // namespace devservice
