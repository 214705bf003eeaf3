#include "tools/dev-service/dev_service.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

namespace devservice {
namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    const QMetaEnum names = QMetaEnum::fromType<QHttpServerRequest::Method>();
    const char* name = names.valueToKey(static_cast<int>(method));
    return name == nullptr ? QByteArray("UNKNOWN") : QByteArray(name).toUpper();
}

}  // namespace

ServiceRequest serviceRequest(const QHttpServerRequest& request) {
    ServiceRequest result;
    result.method = methodName(request.method());
    result.path = request.url().path(QUrl::FullyEncoded);
    result.query = request.query();
    for (const auto& [name, value] : request.headers())
        result.headers.emplaceBack(name.toLower(), value);
    result.body = request.body();
    result.fromLoopback = request.remoteAddress().isLoopback();
    return result;
}

DevService::DevService(ServiceState& state, const RequestRouter& router, QObject* parent)
    : QAbstractHttpServer(parent), state_(state), router_(router) {}

bool DevService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const ServiceRequest serviceRequest = devservice::serviceRequest(request);
    state_.requestCounts[QString::fromLatin1(serviceRequest.method) + ' ' + serviceRequest.path]++;

    // The control routes are never switched.
    const bool control = serviceRequest.path.startsWith(QLatin1String("/dev/"));
    const auto testSwitch = control ? std::nullopt : state_.switches.take(serviceRequest.path);
    const QPointer<QTcpSocket> guarded(socket);
    if (!testSwitch) {
        answer(serviceRequest, guarded);
        return true;
    }
    state_.log.line(QStringLiteral("switch on %1 %2")
                        .arg(QString::fromLatin1(serviceRequest.method), serviceRequest.path));
    const auto send = [this, serviceRequest, guarded, testSwitch, switched = testSwitch->answer()] {
        if (!switched) {
            answer(serviceRequest, guarded, &*testSwitch);
            return;
        }
        if (guarded.isNull()) return;
        guarded->write(serializeAnswer(*switched));
        if (switched->close) guarded->disconnectFromHost();
    };
    if (testSwitch->delayMs > 0) {
        QTimer::singleShot(testSwitch->delayMs, this, send);
    } else {
        send();
    }
    return true;
}

void DevService::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    socket->write(serializeAnswer(errorAnswer(404, "not_found")));
}

void DevService::answer(const ServiceRequest& request, QPointer<QTcpSocket> socket,
                        const TestSwitch* testSwitch) {
    if (socket.isNull()) return;
    ServiceAnswer answer = router_.dispatch(request);
    if (testSwitch != nullptr) testSwitch->alter(answer);
    if (request.method == "HEAD") {
        // The length of what a GET would carry, without the body.
        answer.declaredLength = answer.body.size();
        answer.body.clear();
    }
    socket->write(serializeAnswer(answer));
    if (answer.close) socket->disconnectFromHost();
}

}  // namespace devservice
