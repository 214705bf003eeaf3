#pragma once

// The update feed and its installer: GET /desktop/sound-latest.json answers a manifest signed with
// the development update key for the installer the service was started with, and GET
// /desktop/QuorvaneSound-Setup-<version>.exe answers the installer's bytes. With the control
// routes, POST /dev/update turns the feed or the download hostile for tests:
//   {"reset": true}                    the honest feed and download again
//   {"version": "X.Y.Z"}               a correctly signed manifest naming another version
//   {"override": {member: value, …}}   members replaced after signing (tampered fields)
//   {"feedBody": "text"}               exactly this text as the feed
//   {"feedPadding": N}                 the honest feed padded to N bytes with an extra member
//   {"feedStall": true}                half the feed, then silence on an open connection
//   {"installer": "short"|"long"|"altered"|"stall"}  one byte short, one byte more, one byte
//                                      changed, or half and then silence

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_log.h"
#include "tools/update-signing/update_signing.h"
#include "update_manifest/sound_manifest.h"

namespace devservice {

struct UpdateFeed {
    std::optional<quorvane::signing::SigningKey> key;
    std::string prefix;
    quorvane::FeedOrigin origin;  // set once the service listens
    QString version;              // of the installer served
    QByteArray installer;

    // What the control route set; cleared by reset.
    QString signedVersion;  // empty: version
    QJsonObject overrides;
    std::optional<QByteArray> feedBody;
    int feedPadding = 0;
    bool feedStall = false;
    QString installerMode;
};

// Reads the installer and the key; nothing, with the reason in error, when either fails.
std::optional<QString> loadUpdateFeed(UpdateFeed& feed, const QString& keyFile,
                                      const QString& installerFile, const QString& version,
                                      const QString& prefix);

void addUpdateRoutes(RequestRouter& router, UpdateFeed& feed, ServiceLog& log, bool control);

}  // namespace devservice
