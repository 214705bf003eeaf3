/*
 * Serves the signed update manifest and the installer bytes, and lets the control route bend both
 * for tests. feedText builds the manifest from the loaded key and installer, then applies the
 * control settings kept in UpdateFeed. A fixed feedBody replaces everything, overrides are merged
 * after signing, and padding wraps the result. Both serving functions read the shared UpdateFeed
 * on every request, so a POST to /dev/update changes the very next answers. loadUpdateFeed must
 * fill the feed before addUpdateRoutes, which fixes the installer path from feed.version.
 */
#include "tools/dev-service/update_routes.h"

#include <QFile>
#include <QJsonDocument>

#include "tools/dev-service/request_body.h"

namespace devservice {
namespace {

// The served manifest's JSON text, hostile settings applied.
QByteArray feedText(const UpdateFeed& feed) {
    // A feedBody set through the control route wins over the version, the overrides and the
    // padding.
    if (feed.feedBody) return *feed.feedBody;
    const QString version = feed.signedVersion.isEmpty() ? feed.version : feed.signedVersion;
    const quorvane::SoundManifest manifest = quorvane::signing::signedManifest(
        *feed.key, feed.prefix, feed.origin, version.toStdString(),
        std::string_view(feed.installer.constData(), feed.installer.size()));
    QByteArray text = QByteArray::fromStdString(manifest.toJson());
    if (!feed.overrides.isEmpty()) {
        // Members are replaced after signing, so the signature still covers the values they had
        // before.
        QJsonObject object = QJsonDocument::fromJson(text).object();
        for (auto it = feed.overrides.begin(); it != feed.overrides.end(); ++it)
            object.insert(it.key(), it.value());
        text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    // {"padding":"xxx",…} of exactly feedPadding bytes.
    constexpr qsizetype kPaddingFrame = 13;  // {"padding":"", less the object's own {
    // A feedPadding below the text size plus 13, including the default 0, leaves the text as it
    // is.
    if (feed.feedPadding >= text.size() + kPaddingFrame) {
        // A 100-byte manifest with feedPadding 200 gets 87 x's: 12 bytes of opening, 87, 2 for the
        // quote and comma, and the 99 bytes after the manifest's own brace make 200.
        const qsizetype fill = feed.feedPadding - text.size() - kPaddingFrame;
        text = "{\"padding\":\"" + QByteArray(fill, 'x') + "\"," + text.mid(1);
    }
    return text;
}

// Sends half of body under a length header for all of it and keeps the connection open.
ServiceAnswer stalled(ServiceAnswer answer) {
    // A 101-byte body declares 101 bytes in the length header while only 50 are sent.
    answer.declaredLength = answer.body.size();
    answer.body.truncate(answer.body.size() / 2);
    return answer;
}

ServiceAnswer serveFeed(const UpdateFeed& feed) {
    // Until a signing key is loaded, the feed route answers 404.
    if (!feed.key) return errorAnswer(404, "not_found");
    ServiceAnswer answer;
    answer.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    answer.body = feedText(feed);
    return feed.feedStall ? stalled(answer) : answer;
}

ServiceAnswer serveInstaller(const UpdateFeed& feed) {
    ServiceAnswer answer;
    answer.headers.emplaceBack("Content-Type", "application/octet-stream");
    answer.body = feed.installer;
    if (feed.installerMode == QLatin1String("short")) {
        answer.body.chop(1);
    } else if (feed.installerMode == QLatin1String("long")) {
        answer.body.append('\n');
    } else if (feed.installerMode == QLatin1String("altered")) {
        // Flips the lowest bit of the middle byte; for 10 bytes that is byte 5.
        answer.body[answer.body.size() / 2] =
            static_cast<char>(answer.body[answer.body.size() / 2] ^ 1);
    } else if (feed.installerMode == QLatin1String("stall")) {
        return stalled(answer);
    }
    return answer;
}

ServiceAnswer controlUpdate(UpdateFeed& feed, ServiceLog& log, const ServiceRequest& request) {
    if (!request.fromLoopback) return errorAnswer(403, "loopback_only");
    auto read = readJsonObject(request);
    if (auto* refusal = std::get_if<ServiceAnswer>(&read)) return *refusal;
    const QJsonObject body = std::get<QJsonObject>(read);
    // Reset runs before the other members, so one request can restore the honest feed and set new
    // hostile values.
    if (body.value("reset").toBool()) {
        feed.signedVersion.clear();
        feed.overrides = {};
        feed.feedBody.reset();
        feed.feedPadding = 0;
        feed.feedStall = false;
        feed.installerMode.clear();
    }
    if (body.contains("version")) {
        // A non-string value becomes empty text and must still pass isVersionText. Members applied
        // above stay applied when this or a later check answers 400.
        const QString version = body.value("version").toString();
        if (!quorvane::isVersionText(version.toStdString()))
            return errorAnswer(400, "invalid_fields");
        feed.signedVersion = version;
    }
    // An override that is not an object becomes an empty object, which clears earlier overrides.
    if (body.contains("override")) feed.overrides = body.value("override").toObject();
    if (body.contains("feedBody")) feed.feedBody = body.value("feedBody").toString().toUtf8();
    if (body.contains("feedPadding")) {
        // integerMember gets the bounds 0 and 1 << 20, and when it yields nothing the answer is
        // 400.
        const auto padding = integerMember(body, "feedPadding", 0, 1 << 20);
        if (!padding) return errorAnswer(400, "invalid_fields");
        feed.feedPadding = static_cast<int>(*padding);
    }
    if (body.contains("feedStall")) feed.feedStall = body.value("feedStall").toBool();
    if (body.contains("installer")) {
        const QString mode = body.value("installer").toString();
        if (!QStringList{"", "short", "long", "altered", "stall"}.contains(mode))
            return errorAnswer(400, "invalid_fields");
        feed.installerMode = mode;
    }
    log.line(QStringLiteral("update feed set: %1")
                 .arg(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))));
    return emptyAnswer(204);
}

}  // namespace

std::optional<QString> loadUpdateFeed(UpdateFeed& feed, const QString& keyFile,
                                      const QString& installerFile, const QString& version,
                                      const QString& prefix) {
    std::string error;
    feed.key = quorvane::signing::readSigningKey(keyFile.toStdString(), &error);
    // The steps run key, installer, version and return the first failure; the key stays set in
    // feed even when a later step fails.
    if (!feed.key) return QString::fromStdString(error);
    QFile file(installerFile);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(installerFile);
    feed.installer = file.readAll();
    if (feed.installer.isEmpty() || feed.installer.size() > quorvane::kMaxInstallerBytes)
        return QStringLiteral("%1 must hold 1 byte to 180 MiB").arg(installerFile);
    if (!quorvane::isVersionText(version.toStdString()))
        return QStringLiteral("not a version: %1").arg(version);
    feed.version = version;
    feed.prefix = prefix.toStdString();
    return std::nullopt;
}

void addUpdateRoutes(RequestRouter& router, UpdateFeed& feed, ServiceLog& log, bool control) {
    // The lambdas hold feed and log by reference, so both must outlive the router.
    router.add("GET", QString::fromLatin1(quorvane::kFeedPath),
               [&feed](const ServiceRequest&) { return serveFeed(feed); });
    if (feed.key) {
        // The path is fixed here from feed.version, so a version signed later through /dev/update
        // does not move it.
        router.add("GET",
                   QString::fromLatin1(quorvane::kInstallerPathPrefix) + feed.version +
                       QStringLiteral(".exe"),
                   [&feed](const ServiceRequest&) { return serveInstaller(feed); });
    }
    if (control) {
        router.add("POST", "/dev/update", [&feed, &log](const ServiceRequest& request) {
            return controlUpdate(feed, log, request);
        });
    }
}

}  // namespace devservice
