#pragma once
// Test doubles of the two transports and of the main window's services.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "links/ExchangeDriver.h"
#include "links/SerialTransport.h"
#include "links/UdpTransport.h"

namespace linktest {

// Records what would be sent and sends nothing.
class RecordingUdpTransport final : public links::UdpTransport {
  public:
    struct Sent {
        std::uint32_t ipv4;
        std::uint16_t port;
        QByteArray data;
        std::uint16_t localPort;  // the port of the socket it left from
    };
    bool Rebind(std::uint16_t localPort) override {
        rebinds.push_back(localPort);
        boundPort = portTaken ? 40000 : localPort;
        return !portTaken;
    }
    bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) override {
        sent.push_back({ipv4, port, data, boundPort});
        return accept;
    }
    std::optional<std::uint32_t> Lookup(const QString& name) override {
        lookups << name;
        const auto it = names.find(name);
        return it == names.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }
    // Delivers a datagram as if it had arrived on the socket.
    void Deliver(const QByteArray& data, std::uint32_t fromIpv4, std::uint16_t fromPort = 8080) {
        if (onDatagram) onDatagram({data, fromIpv4, fromPort});
    }

    std::vector<std::uint16_t> rebinds;
    std::vector<Sent> sent;
    QStringList lookups;
    std::map<QString, std::uint32_t> names;
    std::uint16_t boundPort = 0;
    bool accept = true;
    bool portTaken = false;  // another program holds the local port asked for
};

// A scripted serial port: writes are recorded; waits and reads follow a script.
class ScriptedSerialTransport final : public links::SerialTransport {
  public:
    struct Step {
        WaitResult wait;
        std::optional<QByteArray> read;  // bytes the read delivers; nullopt: the read is refused
        bool cycleEnded = false;         // the read was still going when its cycle ran out
    };
    bool Open(const QString&) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool GetState(ntp::SerialLineSettings& s) override {
        s = settings;
        return open;
    }
    bool SetState(const ntp::SerialLineSettings& s) override {
        settings = s;
        return open;
    }
    bool GetTimeouts(ntp::SerialTimeouts& t) override {
        t = timeouts;
        return open;
    }
    bool SetTimeouts(const ntp::SerialTimeouts& t) override {
        timeouts = t;
        return open;
    }
    void Flush() override { ++flushes; }
    void DiscardInput() override { discardsAtWrite.push_back(static_cast<int>(writes.size())); }
    bool StartWrite(const std::uint8_t* data, std::size_t count) override {
        const bool accepted = open && (refuseWriteNumber != static_cast<int>(writes.size()) + 1);
        writes.emplace_back(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        last = {accepted, accepted ? static_cast<std::uint32_t>(count) : 0u};
        return accepted;
    }
    ntp::SerialWriteResult LastWrite() override { return last; }
    WaitResult WaitForData(int) override {
        ++waits;
        if (script.empty()) return whenScriptEnds;
        current = script.front();
        script.pop_front();
        return current.wait;
    }
    ReadResult Read(std::uint8_t* buffer, std::size_t max, int) override {
        if (!current.read) return {};
        const auto n = std::min<std::size_t>(max, static_cast<std::size_t>(current.read->size()));
        std::copy_n(current.read->constData(), n, reinterpret_cast<char*>(buffer));
        return {true, n, current.cycleEnded};
    }

    bool open = true;
    int refuseWriteNumber = 0;  // 1-based number of the write to refuse; 0: none
    std::vector<QByteArray> writes;
    ntp::SerialWriteResult last{};
    ntp::SerialLineSettings settings{};
    ntp::SerialTimeouts timeouts{};
    std::deque<Step> script;
    Step current{WaitResult::TimedOut, std::nullopt};
    WaitResult whenScriptEnds = WaitResult::TimedOut;
    int flushes = 0;
    std::vector<int> discardsAtWrite;  // number of writes made before each discard
    int waits = 0;
};

class FakeOperator final : public links::DriverServices {
  public:
    ntp::Link LinkInUse() const override { return link; }
    void ArmTimer1() override { ++timerArmings; }
    void ShowMessage(const QString& text) override { messages << text; }
    links::LanEndpoint RemoteEndpoint() const override { return {host, port}; }

    ntp::Link link = ntp::Link::Lan;
    int timerArmings = 0;
    QStringList messages;
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("8080");
};

inline QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

}  // namespace linktest
