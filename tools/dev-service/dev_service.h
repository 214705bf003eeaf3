#pragma once

// The HTTPS server: it reads each request into a ServiceRequest, lets a test switch answer or
// delay it, hands it to the router and writes the answer's bytes itself, so that any status and
// any body (malformed ones included) can go out.

#include <QAbstractHttpServer>
#include <QPointer>

#include "tools/dev-service/request_router.h"
#include "tools/dev-service/service_state.h"

class QTcpSocket;

namespace devservice {

class DevService : public QAbstractHttpServer {
    Q_OBJECT

  public:
    // `state` and `router` outlive the server.
    DevService(ServiceState& state, const RequestRouter& router, QObject* parent = nullptr);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    void answer(const ServiceRequest& request, QPointer<QTcpSocket> socket,
                const TestSwitch* testSwitch = nullptr);

    ServiceState& state_;
    const RequestRouter& router_;
};

// The request as the handlers read it (header names in lower case).
ServiceRequest serviceRequest(const QHttpServerRequest& request);

}  // namespace devservice
