/*
 * Runs the update cycle: it checks a signed feed, downloads the installer that the feed names into
 * a fresh data-folder subdirectory, and starts that installer once the studio has stayed idle.
 * start removes leftover folders, arms a first and a periodic timer that call check, and connects
 * meter changes to checkIdle. check moves state_ through checking and downloading to ready,
 * current, idle or failed. checkIdle arms a one-shot timer whose expiry calls install, which saves
 * the studio, starts the installer through launchVerifiedInstaller and ends the program. dispose
 * drops the timers and the connection, aborts pending replies, and deletes a waiting installer's
 * folder.
 */
#include "app/updater/sound_updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/core/sound_data.h"
#include "app/studio/sound_studio.h"
#include "app/updater/installer_launch.h"
#include "update_manifest/update_settings.h"

#ifdef _WIN32
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace quorvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstCheck = 15s;
constexpr auto kPeriodicCheck = std::chrono::milliseconds(21'600'000);  // six hours
constexpr auto kIdleBeforeInstall = 25s;
// Marks each attempt's folder so that start can find and delete folders left by earlier runs.
const QString kFolderPrefix = QStringLiteral("verified-update-");
const QStringList kInstallerArguments = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                         "/RESTARTSOUND=1"};

// Deletes folder with its contents, never following a link inside; failures are ignored.
void deleteFolder(const QString& folder) {
    // An empty name means the attempt failed before any folder was made.
    if (folder.isEmpty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(nativeDataPath(folder), ignored);
}

// The SHA-256 digest of the file as 64 lower-case hexadecimal digits; empty when it cannot be read.
QString fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

[[noreturn]] void endAtOnce(int code) {
    // Flushes C stdio buffers because _exit skips them. No destructors run.
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace

SoundUpdater::SoundUpdater(SoundStudio& studio, UpdaterSettings settings, TimerSource& timers,
                           QObject* parent)
    : QObject(parent), studio_(studio), settings_(std::move(settings)), timers_(timers) {
    // Empty settings fall back to build-time values.
    if (settings_.publicKey.empty()) settings_.publicKey = std::string(buildUpdatePublicKey());
    if (settings_.signingPrefix.empty())
        settings_.signingPrefix = std::string(buildSigningPrefix());
    if (settings_.programFolder.isEmpty())
        settings_.programFolder = QCoreApplication::applicationDirPath();
    const auto origin = feedOriginOf(settings_.service.base.toString().toStdString());
    // A base that is no https origin has no feed: every check fails.
    origin_ = origin.value_or(FeedOrigin{"", 0});
}

SoundUpdater::~SoundUpdater() {
    dispose();
}

bool SoundUpdater::supported() const {
    // start and check both return early unless a file named unins000.exe is in the program folder.
    return QFileInfo(settings_.programFolder + QStringLiteral("/unins000.exe")).isFile();
}

void SoundUpdater::start() {
    if (disposed_) return;
    // Folders of earlier runs: a crash, an install that ended the program, a disposal.
    std::error_code error;
    // Leftovers are removed even when updates are unsupported. An unreadable data directory sets
    // error and yields no entries.
    for (const auto& entry :
         std::filesystem::directory_iterator(nativeDataPath(studio_.dataDirectory()), error)) {
        const QString name = QString::fromStdU16String(entry.path().filename().u16string());
        if (!name.startsWith(kFolderPrefix)) continue;
        std::error_code ignored;
        // Prefixed links are tested first, so remove_all is never handed a link.
        if (entry.is_symlink(ignored)) {
            std::filesystem::remove(entry.path(), ignored);  // the link, not what it names
        } else {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    if (!supported()) return;
    firstTimer_ = timers_.start(kFirstCheck, TimerSource::Repeat::kOnce, [this] { check(); });
    periodicTimer_ =
        timers_.start(kPeriodicCheck, TimerSource::Repeat::kPeriodic, [this] { check(); });
    meterConnection_ =
        connect(&studio_.meter(), &ObservableSignal::changed, this, &SoundUpdater::checkIdle);
}

QNetworkAccessManager& SoundUpdater::network() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // Qt will not follow redirects on its own with this policy.
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *network_;
}

FetchLimits SoundUpdater::feedLimits() const {
    return {settings_.connect,
            settings_.head,
            settings_.feedIdle,
            settings_.feedDeadline,
            static_cast<qint64>(kMaxFeedBytes),
            "Oversized feed"};
}

FetchLimits SoundUpdater::downloadLimits(qint64 size) const {
    // The manifest's declared size is the byte cap, so a download longer than announced fails as
    // an invalid size.
    return {settings_.connect,          settings_.head, settings_.downloadIdle,
            settings_.downloadDeadline, size,           "Invalid download size"};
}

QCoro::Task<> SoundUpdater::check(bool manual) {
    // Background checks stop here when auto-update is off. Manual checks go on.
    if (disposed_ || !supported() || (!manual && !studio_.autoUpdate())) co_return;
    // A check already in progress, or a download waiting to install, makes new calls return, so
    // timer and manual checks never overlap.
    if (state_ == UpdateState::checking || state_ == UpdateState::downloading ||
        state_ == UpdateState::installing || state_ == UpdateState::ready) {
        co_return;
    }
    // QPointer notices deletion across co_await. After each suspension, self and disposed_ are
    // tested before members are touched.
    QPointer<SoundUpdater> self(this);
    setState(UpdateState::checking);
    QString folder;
    bool downloading = false;
    try {
        QByteArray feed;
        const auto keepChunk = [&feed](const QByteArray& chunk) { feed += chunk; };
        co_await fetchUpdate(network(), QUrl(QString::fromStdString(origin_.feedAddress())),
                             settings_.service.tls, feedLimits(), keepChunk);
        if (!self || disposed_) co_return;
        SoundManifest manifest = parseManifestBytes(
            std::string_view(feed.constData(), static_cast<std::size_t>(feed.size())), origin_);
        if (!verifyManifest(manifest, settings_.publicKey, settings_.signingPrefix))
            throw UpdateFailure("Invalid signature");
        // A result below 1 ends the cycle, reported as current for a manual check and idle
        // otherwise.
        if (compareVersions(manifest.version) < 1) {
            setState(manual ? UpdateState::current : UpdateState::idle);
            co_return;
        }

        progress_ = 0.0;
        manifest_ = manifest;
        downloading = true;
        setState(UpdateState::downloading);
        const QString data = studio_.dataDirectory();
        if (!ensureDataFolder(data)) throw UpdateFailure("No data folder");
        // XXXXXX becomes a unique suffix. Auto-removal is off, so the folder survives this scope
        // and is deleted explicitly on failure, or by start on a later run.
        QTemporaryDir made(data + QLatin1Char('/') + kFolderPrefix + QStringLiteral("XXXXXX"));
        made.setAutoRemove(false);
        if (!made.isValid()) throw UpdateFailure("No update folder");
        folder = made.path();
        QFile part(folder + QStringLiteral("/setup.part"));
        // NewOnly fails if the file already exists instead of appending to it.
        if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw UpdateFailure("Cannot write the download");

        // Fetched from the feed's own origin and the path the version names, never from
        // whatever text the feed carried.
        const QUrl address(QString::fromStdString(origin_.installerAddress(manifest.version)));
        const qint64 size = manifest.size;
        qint64 received = 0;
        const auto writeChunk = [&](const QByteArray& chunk) {
            // Throwing from the chunk callback abandons the download once the updater is gone or
            // disposed.
            if (!self || disposed_) throw UpdateFailure("Invalid download size");
            if (part.write(chunk) != chunk.size()) throw UpdateFailure("Cannot write the download");
            received += chunk.size();
            // Progress is emitted in steps of at least 1%: with size 1,000,000, about every 10,000
            // bytes.
            const double now = static_cast<double>(received) / size;
            if (now - progress_ >= 0.01) {
                progress_ = now;
                emit changed();
            }
        };
        try {
            co_await fetchUpdate(network(), address, settings_.service.tls, downloadLimits(size),
                                 writeChunk);
        } catch (...) {
            // Closes the partial file before rethrowing, so the outer handler deletes a folder
            // with no open file in it.
            part.close();
            throw;
        }
        if (!part.flush()) throw UpdateFailure("Cannot write the download");
        part.close();
        // If the updater was destroyed, only the folder is cleaned up and no member is touched.
        if (!self) {
            deleteFolder(folder);
            co_return;
        }
        // Length and digest must both match. The digest is recomputed from the closed file on
        // disk.
        if (received == size &&
            fileDigest(part.fileName()) == QString::fromStdString(manifest.sha256)) {
            if (disposed_) throw UpdateFailure("Application closed");
            const QString installer = folder + QStringLiteral("/QuorvaneSound-Setup-") +
                                      QString::fromStdString(manifest.version) +
                                      QStringLiteral(".exe");
            // Owner-only read, write and execute are set before the rename to the versioned
            // installer name.
            part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (!part.rename(installer)) throw UpdateFailure("Cannot keep the download");
            installer_ = installer;
            progress_ = 1.0;
            setState(UpdateState::ready);
            // Becoming ready starts the idle countdown at once if the studio is already idle.
            checkIdle();
            co_return;
        }
        throw UpdateFailure("Invalid download checksum");
    } catch (const std::exception&) {
        // Every failure removes its attempt's folder; a background check that fails before a
        // download is silent.
        deleteFolder(folder);
        if (!self) co_return;
        manifest_.reset();
        // A background check that fails on the feed returns to idle. Any failure after the
        // download began shows failed.
        setState(manual || downloading ? UpdateState::failed : UpdateState::idle);
    }
}

QCoro::Task<> SoundUpdater::install() {
    // Only a ready, idle updater with both an installer path and its manifest goes on.
    if (disposed_ || state_ != UpdateState::ready || studio_.active() || studio_.starting() ||
        !installer_ || !manifest_) {
        co_return;
    }
    QPointer<SoundUpdater> self(this);
    setState(UpdateState::installing);
    const QString path = *installer_;
    const SoundManifest manifest = *manifest_;
    try {
        // Signature and size are checked again before anything else. launchVerifiedInstaller later
        // rechecks the digest through its own handle.
        if (!verifyManifest(manifest, settings_.publicKey, settings_.signingPrefix) ||
            QFileInfo(path).size() != manifest.size) {
            throw UpdateFailure("Package changed");
        }
        // Saves studio state before the program ends. While this waits, the studio may become busy
        // again.
        co_await studio_.persist();
        if (!self || disposed_) co_return;
        // The studio became busy during persist, so the updater returns to ready and waits for the
        // next idle period.
        if (studio_.active() || studio_.starting()) {
            setState(UpdateState::ready);
            checkIdle();
            co_return;
        }
        // Checked once more through the handle that starts it.
        launchVerifiedInstaller(path, manifest.size, QString::fromStdString(manifest.sha256),
                                kInstallerArguments);
        // An injected endProgram replaces the immediate _exit.
        if (settings_.endProgram) {
            settings_.endProgram(0);
        } else {
            endAtOnce(0);
        }
    } catch (const std::exception&) {
        if (!self) co_return;
        installer_.reset();
        manifest_.reset();
        setState(UpdateState::failed);
        // Deletes the whole attempt folder, which is the installer's parent.
        deleteFolder(QFileInfo(path).absolutePath());
    }
}

void SoundUpdater::preferenceChanged() {
    if (disposed_) return;
    // Turning auto-update on starts a check unless a download is already waiting.
    if (studio_.autoUpdate() && state_ != UpdateState::ready) check();
    checkIdle();
}

void SoundUpdater::checkIdle() {
    if (!disposed_ && studio_.autoUpdate() && state_ == UpdateState::ready && !studio_.active() &&
        !studio_.starting()) {
        // A running countdown is left alone, so repeated meter changes while idle do not restart
        // it. Any busy signal resets it below.
        if (!idleTimer_) {
            idleTimer_ = timers_.start(kIdleBeforeInstall, TimerSource::Repeat::kOnce, [this] {
                idleTimer_.reset();
                // Conditions are checked again at expiry, and install checks state and disposal
                // itself.
                if (studio_.autoUpdate() && !studio_.active() && !studio_.starting()) install();
            });
        }
        return;
    }
    idleTimer_.reset();
}

void SoundUpdater::dispose() {
    if (disposed_) return;
    // Set first so that setState, check and install all become no-ops during teardown.
    disposed_ = true;
    firstTimer_.reset();
    periodicTimer_.reset();
    idleTimer_.reset();
    disconnect(meterConnection_);
    if (network_) {
        // Aborting finishes each reply at once; its waiting check resumes and fails.
        for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>())
            reply->abort();
    }
    // Only the waiting installer's folder is removed here. An in-flight download's folder is
    // removed by its failing check.
    if (installer_) deleteFolder(QFileInfo(*installer_).absolutePath());
    installer_.reset();
    disconnect(this, &SoundUpdater::changed, nullptr, nullptr);
}

void SoundUpdater::setState(UpdateState state) {
    // After disposal the state is frozen and no changed signal is emitted.
    if (disposed_) return;
    state_ = state;
    emit changed();
}

}  // namespace quorvane
