#include "links/Transports.h"

#include "links/PlainUdpSocket.h"
#include "links/TracedTransports.h"

namespace links {

namespace {
TransportFactory& Factory() {
    static TransportFactory factory;
    return factory;
}
TraceSink& Trace() {
    static TraceSink sink;
    return sink;
}
}  // namespace

Transports CreateTransports() {
    Transports t;
    if (Factory()) t = Factory()();
    if (!t.udp) t.udp = std::make_unique<PlainUdpSocket>();
    if (!t.serial) t.serial = CreateSerialTransport();
    if (Trace()) return Traced(std::move(t), Trace());
    return t;
}

void SetTransportFactory(TransportFactory factory) {
    Factory() = std::move(factory);
}

void SetTransportTrace(std::function<void(const std::string& line)> sink) {
    Trace() = std::move(sink);
}

}  // namespace links
