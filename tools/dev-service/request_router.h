#pragma once

// The one table from method and path to handler. Each area of the service (accounts, install
// record, web pages, test control, …) adds its routes here.

#include <functional>
#include <vector>

#include "tools/dev-service/http_exchange.h"

namespace devservice {

using RouteHandler = std::function<ServiceAnswer(const ServiceRequest&)>;

class RequestRouter {
  public:
    // Routes `method` on exactly `path` (no query) to `handler`. A later route for the same
    // method and path replaces the earlier one.
    void add(const QByteArray& method, const QString& path, RouteHandler handler);

    // The handler's answer (HEAD goes to the GET route); 405 (with Allow) when the path is known
    // for other methods only; 404 otherwise.
    ServiceAnswer dispatch(const ServiceRequest& request) const;

  private:
    struct Route {
        QByteArray method;
        QString path;
        RouteHandler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace devservice
