/*
 * RequestRouter keeps its routes in an ordered list. add either replaces a matching method and
 * path in place or appends a new route. dispatch scans for the request's path and calls the
 * handler whose method matches; otherwise it collects the other methods for the Allow header.
 */
#include "tools/dev-service/request_router.h"

namespace devservice {

void RequestRouter::add(const QByteArray& method, const QString& path, RouteHandler handler) {
    for (Route& route : routes_) {
        if (route.method == method && route.path == path) {
            route.handler = std::move(handler);
            return;
        }
    }
    routes_.push_back({method, path, std::move(handler)});
}

ServiceAnswer RequestRouter::dispatch(const ServiceRequest& request) const {
    // HEAD is answered as GET (the server then leaves the body out).
    const QByteArray method = request.method == "HEAD" ? QByteArray("GET") : request.method;
    QByteArrayList allowed;
    for (const Route& route : routes_) {
        if (route.path != request.path) continue;
        if (route.method == method) return route.handler(request);
        allowed.append(route.method);
    }
    if (allowed.isEmpty()) return errorAnswer(404, "not_found");
    ServiceAnswer answer = errorAnswer(405, "method_not_allowed");
    // For a path registered for GET and POST, a DELETE gets 405 with "Allow: GET, POST", in the
    // order the routes were added.
    answer.headers.emplaceBack("Allow", allowed.join(", "));
    return answer;
}

}  // namespace devservice
