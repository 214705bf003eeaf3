// One copy per user on Linux: a lock file and a local socket, both named kSingleInstanceName, in
// the user's runtime folder ($XDG_RUNTIME_DIR, which only the user can enter). The first copy
// holds the lock and listens on the socket; a later copy finds the lock taken and writes a restore
// request to the socket. A lock left by a copy that died is taken over, and so is its socket.

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>
#include <utility>

#include "host/platform/main_window.h"

namespace sound::platform {
namespace {

// The whole request a later copy sends; anything else is ignored.
const QByteArray kRestoreRequest = QByteArrayLiteral("restore\n");
// How long a later copy waits for the first copy to take its request.
constexpr int kSignalTimeoutMs = 500;

class LocalSingleInstance final : public SingleInstance {
  public:
    Claim claim() override {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty()) return Claim::kUnguarded;
        const QString base = QDir(folder).filePath(QString::fromUtf8(
            kSingleInstanceName.data(), static_cast<qsizetype>(kSingleInstanceName.size())));
        socketPath_ = base + QStringLiteral(".socket");
        lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
        // Only a lock whose process is gone is stale, however old it is.
        lock_->setStaleLockTime(0);
        if (lock_->tryLock(0)) return Claim::kFirst;
        if (lock_->error() == QLockFile::LockFailedError) return Claim::kAnotherRuns;
        return Claim::kUnguarded;
    }

    void listen(std::function<void()> restoreRequested) override {
        if (!lock_ || !lock_->isLocked()) return;
        restoreRequested_ = std::move(restoreRequested);
        // Holding the lock, a socket file still there belongs to a copy that died.
        QLocalServer::removeServer(socketPath_);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(socketPath_)) return;
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
    }

    bool signalFirstCopy() override {
        if (socketPath_.isEmpty()) return false;
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (!socket.waitForConnected(kSignalTimeoutMs)) return false;
        socket.write(kRestoreRequest);
        const bool sent = socket.waitForBytesWritten(kSignalTimeoutMs);
        socket.disconnectFromServer();
        return sent;
    }

  private:
    void accept() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Reads no more than one request's worth, so a peer cannot make it buffer more.
                QByteArray& received = pending_[socket];
                received += socket->read(kRestoreRequest.size() - received.size());
                if (received.size() < kRestoreRequest.size()) return;
                const bool restore = received == kRestoreRequest;
                pending_.remove(socket);
                socket->disconnectFromServer();
                if (restore && restoreRequested_) restoreRequested_();
            });
            QObject::connect(socket, &QObject::destroyed, &server_,
                             [this, socket] { pending_.remove(socket); });
        }
    }

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::function<void()> restoreRequested_;
    QHash<QLocalSocket*, QByteArray> pending_;  // bytes received so far, per open connection
    QLocalServer server_;                       // last: its connections go before the rest
};

}  // namespace

std::unique_ptr<SingleInstance> createSingleInstance() {
    return std::make_unique<LocalSingleInstance>();
}

}  // namespace sound::platform
