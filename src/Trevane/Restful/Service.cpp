/*
 * Forwards each call of the public `Service` to a shared `ServiceCore`, dropping a null resource
 * and refusing null settings with `std::invalid_argument` before the core sees them.
 */
#include "Service.h"

#include "detail/ServiceCore.h"

#include <stdexcept>

namespace Server {

Service::Service() : d(std::make_shared<ServiceCore>()) {}

Service::~Service() {
    // A service that goes out of scope stops its core first.
    d->stop();
}

void Service::publish(const std::shared_ptr<const Resource>& resource) {
    if (resource)
        d->resources.push_back(resource);
}

void Service::setReadyHandler(const ReadyHandler& handler) {
    d->readyHandler = handler;
}

void Service::setErrorHandler(const ErrorHandler& handler) {
    d->errorHandler = handler;
}

void Service::schedule(const std::function<void()>& task, std::chrono::milliseconds interval) {
    // An empty task or an interval of 0 or less is ignored without an error.
    if (task && interval.count() > 0)
        d->scheduled.emplace_back(task, interval);
}

void Service::listen(const std::shared_ptr<const ServiceSettings>& settings) {
    if (!settings)
        throw std::invalid_argument("a service needs settings to listen");
    d->open(settings);
}

void Service::start(const std::shared_ptr<const ServiceSettings>& settings) {
    if (!settings)
        throw std::invalid_argument("a service needs settings to start");
    // The run keeps its own handle: connections and the caller may let go meanwhile.
    const auto core = d;
    core->run(*this, settings);
}

void Service::stop() {
    d->stop();
}

bool Service::isUp() const {
    return d->isUp();
}

int Service::port() const {
    // 0 unless the core is up, whatever port the settings named.
    return d->isUp() ? d->port() : 0;
}

} // namespace Server
