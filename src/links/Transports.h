#pragma once
// Where the main window gets its two transports. The program uses the real socket and port;
// tests install a factory that hands out doubles (for example a UDP transport that records what
// would go to the clock's default address without sending it).

#include <functional>
#include <memory>
#include <string>

#include "links/SerialTransport.h"
#include "links/UdpTransport.h"

namespace links {

struct Transports {
    std::unique_ptr<UdpTransport> udp;
    std::unique_ptr<SerialTransport> serial;
};

using TransportFactory = std::function<Transports()>;

// The transports for a new main window: the factory's if one is installed, else the real ones.
Transports CreateTransports();
// Installs a factory (nullptr: the real transports again).
void SetTransportFactory(TransportFactory factory);
// From now on the transports handed out show every frame they carry to sink, one trace line
// each (nullptr: no trace, the default).
void SetTransportTrace(std::function<void(const std::string& line)> sink);

}  // namespace links
