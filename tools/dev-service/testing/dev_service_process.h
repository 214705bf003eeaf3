#pragma once

// Tests' handle on a private quorvane-dev-service: starts it on a free loopback port with the
// development certificates and the control routes, seeds the accounts the test names, reads the
// sign-in codes it hands out, steers it through /dev/, and ends it with the test. Also a plain
// synchronous HTTPS exchange that trusts the development authority and follows no redirect.
// UI thread only; needs a QCoreApplication.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace devservice {

struct SeedAccount {
    QString id;
    QString email;
    QString password;
    QString phone;
    bool blocked = false;
    QString steamId = {};  // a linked Steam account (17 digits); empty: none
};

// One answer as the client saw it.
struct Exchange {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;  // 0 when no answer came
    QByteArray body;
    QByteArray location;  // the Location header, when there is one

    QJsonObject json() const;  // the body's object; empty when it is not one
};

class DevServiceProcess {
  public:
    // Starts the service with `options` added to the ones above (for example
    // {"--access-lifetime", "40"}) and the accounts seeded; see started() and error().
    explicit DevServiceProcess(const QList<SeedAccount>& accounts = {},
                               const QStringList& options = {});
    ~DevServiceProcess();

    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    // The folder of the development certificates (ca.crt, server.crt, server.key), made or
    // checked by scripts/make-dev-certificates once per test program; empty, with the reason in
    // `error`, when that fails.
    static QString certificates(QString* error);

    bool started() const { return !origin_.isEmpty(); }
    QString error() const { return error_; }

    // "https://127.0.0.1:PORT", the base address to give the client.
    QString origin() const { return origin_; }
    QUrl url(const QString& path) const { return QUrl(origin_ + path); }
    // The authority that signed the service's certificate (PEM file, and the certificates).
    QString caFile() const;
    QList<QSslCertificate> authority() const;

    // The newest code handed out for `phone`; empty when there is none.
    QString codeFor(const QString& phone) const;
    // The install records, in order, as "INSTALL-ID VERSION ACCOUNT" lines.
    QStringList installs() const;

    // A /dev/ control request (POST with `body`, or GET /dev/state with an empty path of "state");
    // true on a 2xx answer.
    bool control(const QString& path, const QJsonObject& body = {});
    QJsonObject state();

    // The service's log so far (standard error).
    QByteArray log();

    // POST `body` to `path` (with "authorization: Bearer …" when `bearer` is given).
    Exchange post(const QString& path, const QJsonObject& body, const QByteArray& bearer = {},
                  int timeoutMs = 10000);
    // POST raw bytes with the given content type.
    Exchange postBytes(const QString& path, const QByteArray& body, const QByteArray& contentType,
                       int timeoutMs = 10000);
    Exchange get(const QString& path, int timeoutMs = 10000);

  private:
    Exchange send(const QByteArray& method, const QString& path, const QByteArray& body,
                  const QByteArray& contentType, const QByteArray& bearer, int timeoutMs);

    QTemporaryDir folder_;
    QProcess process_;
    QNetworkAccessManager network_;  // one client, so connections are kept and reused
    QString origin_;
    QString error_;
    QByteArray log_;
};

}  // namespace devservice
