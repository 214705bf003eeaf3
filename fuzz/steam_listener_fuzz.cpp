// Writes each input on one fresh loopback connection to the Steam sign-in's listener, in this
// thread, and runs the event loop until the listener has taken every byte and answered, or has
// dropped the connection. "{host}" in the input stands for the listener's 127.0.0.1:port and
// "{port}" for its port, so that a return can name the listener as a browser does.
//
// Whatever comes in: every byte that comes back is one of the listener's complete answers; the
// sign-in settles only with {"status": "ok" or "pending", "code": 48 lower-case hexadecimal
// digits} or with none, at most once per listener, and only after its return page went out; and
// the listener keeps no connection once its client is gone.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/steam_sign_in/steam_listener.h"
#include "app/steam_sign_in/steam_texts.h"

#ifndef Q_OS_WIN
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace {

using quorvane::SteamListener;

// Far beyond any exchange: reaching it means the listener hangs on an input.
constexpr int kExchangeLimitMs = 5000;

void require(bool condition) {
    if (!condition) std::abort();
}

bool isLowerHex(const std::string& text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A settled return holds exactly the two members, with the values a return may settle with.
void checkSettled(const std::optional<sound::ValueMap>& members) {
    if (!members) return;
    require(members->size() == 2);
    const auto status = members->find(sound::Value("status"));
    const auto code = members->find(sound::Value("code"));
    require(status != members->end() && code != members->end());
    require(status->second.is<std::string>() && code->second.is<std::string>());
    const std::string& statusText = status->second.as<std::string>();
    const std::string& codeText = code->second.as<std::string>();
    require(statusText == "ok" || statusText == "pending");
    require(codeText.size() == 48 && isLowerHex(codeText));
}

// Bytes waiting in the kernel on a socket: to be read (SIOCINQ) or not yet taken by the peer
// (SIOCOUTQ).
int queued(const QTcpSocket& socket, unsigned long request) {
    int bytes = 0;
    require(::ioctl(static_cast<int>(socket.socketDescriptor()), request, &bytes) == 0);
    return bytes;
}

// Splits what came back into the listener's answers: a status line of its own, headers, the
// blank line and exactly Content-Length bytes of body. True when every byte belongs to a complete
// answer and (when asked) one of them is the return page.
bool onlyAnswers(const QByteArray& bytes, bool* sawReturnPage) {
    *sawReturnPage = false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0) return false;
        const QList<QByteArray> lines = bytes.mid(at, end - at).split('\n');
        const QByteArray status = lines.front().trimmed();
        if (status != "HTTP/1.1 200 OK" && status != "HTTP/1.1 404 Not Found") return false;
        qsizetype length = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].toLower().startsWith("content-length:"))
                length = lines[i].mid(15).trimmed().toLongLong();
        }
        if (length < 0 || end + 4 + length > bytes.size()) return false;
        const QByteArray body = bytes.mid(end + 4, length);
        if (status == "HTTP/1.1 200 OK") {
            if (body != QByteArray(quorvane::texts::kReturnPage)) return false;
            *sawReturnPage = true;
        } else if (!body.isEmpty()) {
            return false;
        }
        at = end + 4 + length;
    }
    return true;
}

class Harness {
  public:
    Harness() { renew(); }

    void exchange(QByteArrayView input) {
        QByteArray request = input.toByteArray();
        request.replace("{host}", host_).replace("{port}", port_);
        settledNow_ = false;

        QTcpSocket client;
        const QDeadlineTimer deadline(kExchangeLimitMs);
        client.connectToHost(QHostAddress::LocalHost, listener_->port());
        QPointer<QTcpSocket> server;
        while (client.state() != QAbstractSocket::UnconnectedState && !server) {
            require(!deadline.hasExpired());
            QCoreApplication::processEvents();
            if (client.state() == QAbstractSocket::ConnectedState)
                server = accepted(client.localPort());
        }
        require(server != nullptr);  // at most one connection is open: none is refused
        client.write(request);

        QByteArray answers;
        int quietRounds = 0;
        while (client.state() == QAbstractSocket::ConnectedState && quietRounds < 2) {
            require(!deadline.hasExpired());
            QCoreApplication::processEvents();
            answers += client.readAll();
            // Read by the listener's socket means handled: its HTTP layer runs on readyRead. A
            // listener's end that is gone or going only waits for the client to see it.
            const bool allTaken = server && server->state() == QAbstractSocket::ConnectedState &&
                                  client.bytesToWrite() == 0 && queued(client, SIOCOUTQ) == 0 &&
                                  queued(*server, SIOCINQ) == 0 && queued(client, SIOCINQ) == 0;
            quietRounds = allTaken ? quietRounds + 1 : 0;
        }
        answers += client.readAll();
        const bool dropped = client.state() != QAbstractSocket::ConnectedState;

        bool sawReturnPage = false;
        const bool whole = onlyAnswers(answers, &sawReturnPage);
        // A dropped connection may end inside an answer, or lose what was still on its way.
        require(whole || dropped);
        if (settledNow_ && !dropped) require(sawReturnPage);

        // Gone at once, as a closed tab's connection: a reset, no lingering close.
        const linger reset{1, 0};
        ::setsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                     sizeof reset);
        client.abort();
        // The listener lets go of its end (everything it made for the connection is freed).
        while (server) {
            require(!deadline.hasExpired());
            QCoreApplication::processEvents();
        }
        if (settled_) renew();
    }

  private:
    // A fresh listener, so that every settling return is seen.
    void renew() {
        listener_ = std::make_unique<SteamListener>(nullptr, std::chrono::seconds(30));
        require(listener_->listen());
        port_ = QByteArray::number(listener_->port());
        host_ = "127.0.0.1:" + port_;
        settled_ = false;
        listener_->onCallback([this](std::optional<sound::ValueMap> members) {
            require(!settled_);
            checkSettled(members);
            settled_ = true;
            settledNow_ = true;
        });
    }

    // The listener's end of the client's connection, once accepted.
    QTcpSocket* accepted(quint16 clientPort) const {
        for (QTcpSocket* end : listener_->findChildren<QTcpSocket*>())
            if (end->peerPort() == clientPort && end->state() == QAbstractSocket::ConnectedState)
                return end;
        return nullptr;
    }

    std::unique_ptr<SteamListener> listener_;
    QByteArray port_;
    QByteArray host_;
    bool settled_ = false;
    bool settledNow_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    harness.exchange(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
