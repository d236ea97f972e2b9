#include "links/Transports.h"

namespace links {

namespace {
TransportFactory& Factory() {
    static TransportFactory factory;
    return factory;
}
}  // namespace

Transports CreateTransports() {
    Transports t;
    if (Factory()) t = Factory()();
    if (!t.udp) t.udp = std::make_unique<QtUdpTransport>();
    if (!t.serial) t.serial = std::make_unique<QtSerialTransport>();
    return t;
}

void SetTransportFactory(TransportFactory factory) {
    Factory() = std::move(factory);
}

}  // namespace links
