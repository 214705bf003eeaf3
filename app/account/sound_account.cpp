/*
 * Keeps the user's account session. Sign-in steps get a token pair from the service or from a
 * Steam sign-in, and accept checks it, holds the access token in memory and has the host seal the
 * refresh token into a file. A one-shot timer then drives renew, which trades the refresh token
 * for a new pair. Each sign-in step is framed by beginAction and endAction, which hold busy_ and
 * turn a raised failure into screen text. restore reads the sealed file at start and renews from
 * it, while signOut and clear drop the tokens and the file.
 */
#include "app/account/sound_account.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <utility>

#include "app/account/account_texts.h"
#include "app/account/account_tokens.h"
#include "app/account/sms_codes.h"
#include "channel/program_version.h"

namespace quorvane {

using namespace std::chrono_literals;

namespace {

constexpr char kSessionFile[] = "account.dpapi";
constexpr char kInstallIdFile[] = "install-id";
// Checked in installId before the file is opened.
constexpr qint64 kMaxInstallIdFileBytes = 4096;
// A failed renewal is tried again after this long, for as long as it fails.
constexpr auto kRetryDelay = 30s;
// The host answers "protectSession" and "unprotectSession" within its own 10-s limit on the
// keyring; the wait here is a little longer, so that the host's answer is the one that counts.
constexpr auto kSessionCallTimeout = 12s;

// A pair read from an answer that failed its checks; never shown.
class TokenFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Gives a value only when the member exists and is text. A number, map or any other kind gives
// none, and accept then refuses the pair as malformed.
std::optional<QString> textMember(const sound::ValueMap& map, const char* key) {
    const auto found = map.find(sound::Value(key));
    if (found == map.end() || !found->second.is<std::string>()) return std::nullopt;
    return QString::fromStdString(found->second.as<std::string>());
}

// Milliseconds since the epoch, compared directly with account::accessExpiry and passed to
// renewalDelay.
std::int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Wraps raw bytes in the one-member map that both protectSession and unprotectSession take: the
// refresh token as UTF-8 when storing, the file's content as read when restoring.
sound::Value sessionArguments(const QByteArray& bytes) {
    sound::ValueMap arguments;
    arguments.emplace(sound::Value("bytes"), sound::Bytes(bytes.begin(), bytes.end()));
    return sound::Value(std::move(arguments));
}

// Builds a request body of text members, each converted to UTF-8 by toStdString.
sound::ValueMap textMap(std::initializer_list<std::pair<const char*, QString>> members) {
    sound::ValueMap map;
    for (const auto& [key, value] : members)
        map.emplace(sound::Value(key), sound::Value(value.toStdString()));
    return map;
}

// The installation id in folder, or a new one written there; none when it cannot be written.
std::optional<QString> installId(const QString& folder) {
    // QFile::size gives 0 for a missing file, so a missing file passes the size check, fails open
    // and falls through to a new id.
    QFile file(folder + "/" + kInstallIdFile);
    // A file of more than a few lines is no id; it is replaced unread.
    if (file.size() <= kMaxInstallIdFileBytes && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const QString id = QString::fromLatin1(bytes).trimmed();
        // An id that fails the check is not repaired: a new one is made and written over it.
        if (account::isInstallId(id)) return id;
    }
    const QString id = account::newInstallId();
    // When the write fails no id is returned, so recordInstall sends nothing rather than an id
    // that would differ on every call.
    if (!writeDataFile(folder, kInstallIdFile, id.toLatin1())) return std::nullopt;
    return id;
}

}  // namespace

// Only keeps its parts; nothing is read, requested or scheduled until restore or a sign-in step
// runs.
SoundAccount::SoundAccount(sound::BinaryMessenger& messenger, QString dataFolder,
                           ServiceEndpoint service, TimerSource& timers, QObject* parent)
    : QObject(parent),
      channel_(messenger),
      dataFolder_(std::move(dataFolder)),
      client_(std::move(service)),
      timers_(timers) {}

SoundAccount::~SoundAccount() {
    // dispose returns at once when it already ran, so an explicit dispose before destruction makes
    // this a no-op.
    dispose();
}

void SoundAccount::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The timer goes first so that no renewal can start while the client and channel are closing.
    renewalTimer_.reset();
    // Open requests finish here, and their coroutines find the object disposed.
    client_.close();
    channel_.close();
    // Drops every receiver of changed, on top of notify's own disposed_ check.
    disconnect(this, &SoundAccount::changed, nullptr, nullptr);
}

void SoundAccount::notify() {
    if (!disposed_) emit changed();
}

// Refusing while busy_ keeps at most one sign-in step running. The error is cleared and the
// screens notified before any await, so the busy state shows at once.
bool SoundAccount::beginAction() {
    if (busy_ || disposed_) return false;
    busy_ = true;
    error_.reset();
    notify();
    return true;
}

// Example: a 401 from the code check becomes kWrongDetails and a 500 becomes kServiceUnavailable.
// A TokenFailure or a network error, not being an ApiFailure, becomes kConnectionFailed.
bool SoundAccount::endAction(std::exception_ptr failure) {
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiFailure& refused) {
            switch (refused.status()) {
                case 400:
                case 401:
                    error_ = QString::fromUtf8(texts::kWrongDetails);
                    break;
                case 403:
                    error_ = QString::fromUtf8(texts::kAccountUnavailable);
                    break;
                case 429:
                    error_ = QString::fromUtf8(texts::kTooManyRequests);
                    break;
                default:
                    error_ = QString::fromUtf8(texts::kServiceUnavailable);
                    break;
            }
        } catch (...) {
            error_ = QString::fromUtf8(texts::kConnectionFailed);
        }
    }
    busy_ = false;
    notify();
    // Success needs both no failure and an object that was not disposed during the step.
    return !failure && !disposed_;
}

QCoro::Task<bool> SoundAccount::sendCode(QString phone) {
    if (!beginAction()) co_return false;
    QPointer<SoundAccount> self(this);
    std::exception_ptr failure;
    try {
        co_await account::requestSmsCode(client_, std::move(phone));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the object was destroyed during the request, no member is touched and endAction is not
    // reached.
    if (!self) co_return false;
    co_return endAction(failure);
}

QCoro::Task<bool> SoundAccount::signIn(SignInDetails details) {
    if (!beginAction()) co_return false;
    QPointer<SoundAccount> self(this);
    std::exception_ptr failure;
    try {
        sound::ValueMap answer;
        // A phone takes precedence over an e-mail. A missing code is sent as empty text, and the
        // service's refusal becomes the error.
        if (details.phone) {
            answer = co_await account::verifySmsCode(client_, *details.phone,
                                                     details.code.value_or(QString()));
        } else {
            const QString path = QStringLiteral("/auth/login");
            // A missing e-mail or password is sent as empty text rather than refused here.
            sound::ValueMap body = textMap({{"email", details.email.value_or("")},
                                            {"password", details.password.value_or("")}});
            answer = co_await client_.post(path, std::move(body));
        }
        if (!self) co_return false;
        // A TokenFailure raised by accept lands in the catch below and becomes kConnectionFailed.
        co_await accept(sound::Value(std::move(answer)), Pair::kSignIn);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    co_return endAction(failure);
}

QCoro::Task<bool> SoundAccount::signInWithSteam(sound::ValueMap tokens) {
    if (!beginAction()) co_return false;
    QPointer<SoundAccount> self(this);
    std::exception_ptr failure;
    try {
        // The handed-over pair is checked by accept exactly like a service answer; no request is
        // made here.
        co_await accept(sound::Value(std::move(tokens)), Pair::kSignIn);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    co_return endAction(failure);
}

QCoro::Task<> SoundAccount::accept(sound::Value answer, Pair kind) {
    if (disposed_) co_return;
    if (!answer.is<sound::ValueMap>()) throw TokenFailure("No token pair");
    const auto& members = answer.as<sound::ValueMap>();
    const std::optional<QString> access = textMember(members, "accessToken");
    const std::optional<QString> refresh = textMember(members, "refreshToken");
    if (!access || !refresh || !account::isTokenText(*access) || !account::isRefreshToken(*refresh))
        throw TokenFailure("Malformed token pair");
    // An expiry of 0 means the access token could not be read, so the pair is refused before
    // anything is kept.
    const std::int64_t expiry = account::accessExpiry(*access);
    if (expiry == 0) throw TokenFailure("Unreadable access token");
    const bool expired = nowMs() >= expiry;
    // A renewal has used up the old refresh token: the new one is kept and stored even when the
    // access token reads as expired (a clock running ahead), or the next try would be refused.
    if (expired && kind == Pair::kSignIn) throw TokenFailure("Expired access token");

    const QString held = *refresh;
    // The token is set before storing, so a renewal or another pair arriving meanwhile compares
    // against this one.
    refreshToken_ = held;
    QPointer<SoundAccount> self(this);
    const Stored stored = co_await store(held);
    // A newer pair or a sign-out replaced this token while it was being sealed, so this
    // continuation leaves the newer state alone.
    if (!self || disposed_ || refreshToken_ != held) co_return;
    // The file's token was spent by this renewal: sent at the next start, it would look like a
    // stolen token being replayed.
    if (stored == Stored::kFailed && kind == Pair::kRenewal)
        QFile::remove(dataFolder_ + "/" + kSessionFile);
    // An expired renewal pair gets here only after its refresh token was kept; it still raises,
    // and renew's catch schedules a retry.
    if (expired) throw TokenFailure("Expired access token");

    accessToken_ = *access;
    error_.reset();
    // The next renewal is timed by renewalDelay from the expiry and the current time.
    scheduleRenewal(account::renewalDelay(expiry, nowMs()));
    notify();
}

QCoro::Task<SoundAccount::Stored> SoundAccount::store(QString refresh) {
    QPointer<SoundAccount> self(this);
    try {
        const sound::Value arguments = sessionArguments(refresh.toUtf8());
        const sound::Value sealed =
            co_await channel_.invoke("protectSession", arguments, kSessionCallTimeout);
        // kSuperseded when the token changed while the host sealed it, so an older token never
        // overwrites a newer file.
        if (!self || disposed_ || refreshToken_ != refresh) co_return Stored::kSuperseded;
        // A non-bytes or empty answer counts as a failed seal, and the file is left as it was.
        if (!sealed.is<sound::Bytes>() || sealed.as<sound::Bytes>().empty())
            co_return Stored::kFailed;
        const sound::Bytes& blob = sealed.as<sound::Bytes>();
        if (writeDataFile(dataFolder_, kSessionFile,
                          QByteArrayView(blob.data(), static_cast<qsizetype>(blob.size()))))
            co_return Stored::kStored;
    } catch (const std::exception&) {
        // The session still works until the program ends; the next sign-in stores it again.
    }
    co_return Stored::kFailed;
}

void SoundAccount::scheduleRenewal(std::chrono::milliseconds delay) {
    // Resetting first cancels any pending renewal, so at most one timer is held; after disposal
    // none is started.
    renewalTimer_.reset();
    if (disposed_) return;
    // The callback captures this, but the timer is owned through renewalTimer_, which dispose and
    // the next schedule reset. The task renew returns is not awaited.
    renewalTimer_ = timers_.start(delay, TimerSource::Repeat::kOnce, [this] { renew(); });
}

QCoro::Task<> SoundAccount::renew() {
    if (!refreshToken_ || disposed_) co_return;
    QPointer<SoundAccount> self(this);
    // Kept so that an answer is accepted, and a refusal clears the session, only while the session
    // still uses this token.
    const QString sent = *refreshToken_;
    int refusedStatus = 0;
    bool failed = false;
    try {
        const QString path = QStringLiteral("/auth/refresh");
        sound::ValueMap body = textMap({{"refreshToken", sent}});
        sound::ValueMap answer = co_await client_.post(path, std::move(body));
        if (!self || disposed_) co_return;
        // A sign-in or sign-out during the request changed the token, so the answer is dropped and
        // failed stays false: no retry.
        if (refreshToken_ == sent) {
            co_await accept(sound::Value(std::move(answer)), Pair::kRenewal);
        }
    } catch (const ApiFailure& refused) {
        refusedStatus = refused.status();
        failed = true;
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || disposed_ || !failed) co_return;
    // Only 401 and 403 end the session. Any other status, a network error or a refused pair leads
    // to retry, every 30 s.
    if (refusedStatus == 401 || refusedStatus == 403) {
        // The service ended the session, unless a newer one has begun meanwhile.
        if (refreshToken_ == sent) clear();
        co_return;
    }
    retry();
}

void SoundAccount::retry() {
    // The text is set only when no access token is held, as with a restored session not yet
    // renewed. A failing renewal behind a still-valid access token retries silently.
    if (!accessToken_) error_ = QString::fromUtf8(texts::kRestoreRetry);
    scheduleRenewal(kRetryDelay);
    notify();
}

void SoundAccount::clear() {
    renewalTimer_.reset();
    accessToken_.reset();
    refreshToken_.reset();
    // Reset so that the next sign-in records the install again.
    installRecorded_ = false;
    notify();
    QFile::remove(dataFolder_ + "/" + kSessionFile);
}

QCoro::Task<> SoundAccount::restore() {
    QPointer<SoundAccount> self(this);
    const QString path = dataFolder_ + "/" + kSessionFile;
    // Without a session file the step goes straight to clearing restoring_.
    if (!disposed_ && QFileInfo::exists(path)) {
        std::optional<QString> refresh;
        try {
            QFile file(path);
            // A file larger than any sealed session is not one: it is left unread.
            if (file.size() > account::kMaxStoredSessionBytes || !file.open(QIODevice::ReadOnly))
                throw TokenFailure("Unreadable session file");
            // Reads one byte past the limit, so a file that grew after the size check is still
            // caught.
            const QByteArray sealed = file.read(account::kMaxStoredSessionBytes + 1);
            if (sealed.isEmpty() || sealed.size() > account::kMaxStoredSessionBytes)
                throw TokenFailure("Unreadable session file");
            const sound::Value arguments = sessionArguments(sealed);
            const sound::Value opened =
                co_await channel_.invoke("unprotectSession", arguments, kSessionCallTimeout);
            if (!self || disposed_) co_return;
            if (!opened.is<sound::Bytes>()) throw TokenFailure("Unreadable session");
            const sound::Bytes& bytes = opened.as<sound::Bytes>();
            const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
            if (!account::isStrictUtf8(view)) throw TokenFailure("Unreadable session");
            const QString token = QString::fromUtf8(view);
            if (!account::isRefreshToken(token)) throw TokenFailure("Unreadable session");
            refresh = token;
        } catch (const std::exception&) {
            // Every failure raised as std::exception ends as no token, which then shows
            // kRestoreFailed.
            refresh.reset();
        }
        if (!self || disposed_) co_return;
        if (refresh) {
            // A sign-in while the file was read wins over the stored session.
            if (!refreshToken_) {
                refreshToken_ = refresh;
                // On success accept holds the access token, on a network failure retry shows
                // kRestoreRetry, and on 401 or 403 clear removes the file.
                co_await renew();
                if (!self || disposed_) co_return;
            }
        } else {
            error_ = QString::fromUtf8(texts::kRestoreFailed);
        }
    }
    if (!self || disposed_) co_return;
    // Cleared only here and only if the object survived, so the screens wait until the renewal
    // attempt has ended.
    restoring_ = false;
    notify();
}

QCoro::Task<> SoundAccount::signOut() {
    // Copied before clear resets it, so it can still be sent to the service.
    const std::optional<QString> refresh = refreshToken_;
    clear();
    // No request is made when no session was held.
    if (!refresh || disposed_) co_return;
    try {
        const QString path = QStringLiteral("/auth/logout");
        sound::ValueMap body = textMap({{"refreshToken", *refresh}});
        co_await client_.post(path, std::move(body));
    } catch (const std::exception&) {
        // Signed out here all the same; the service ends the session by itself in time.
    }
}

QCoro::Task<> SoundAccount::recordInstall(bool shareUsage) {
    if (disposed_ || !accessToken_ || !shareUsage || installRecorded_) co_return;
    // Marked before any await so a second call made meanwhile does not send again; reset at the
    // end when nothing was sent.
    installRecorded_ = true;
    const QString access = *accessToken_;
    QPointer<SoundAccount> self(this);
    bool sent = false;
    try {
        const std::optional<QString> id = installId(dataFolder_);
        // A different access token, after a renewal, sign-out or another sign-in, skips sending.
        if (id && !disposed_ && accessToken_ == access) {
            const QString path = QStringLiteral("/sound/install");
            sound::ValueMap body = textMap(
                {{"installId", *id}, {"version", QString::fromLatin1(sound::kProgramVersion)}});
            co_await client_.post(path, std::move(body), access);
            sent = true;
        }
    } catch (const std::exception&) {
        sent = false;
    }
    if (!self) co_return;
    // Sent once per sign-in; anything else leaves it to the next call.
    if (!sent) installRecorded_ = false;
}

}  // namespace quorvane
