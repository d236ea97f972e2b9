#pragma once
// Transports that show every frame they carry to a trace sink: each datagram sent and received,
// each write to the serial line and each read from it, as one line of the frame trace (time,
// link, peer, direction, the bytes in hex and decoded, password fields masked). The transport
// underneath does the work; the trace changes nothing of what goes to the clock.

#include <functional>
#include <memory>
#include <string>

#include "links/SerialTransport.h"
#include "links/Transports.h"
#include "links/UdpTransport.h"

namespace links {

// Receives one finished trace line (without its line break).
using TraceSink = std::function<void(const std::string& line)>;

class TracedUdpTransport final : public UdpTransport {
  public:
    TracedUdpTransport(std::unique_ptr<UdpTransport> inner, TraceSink sink);
    bool Rebind(std::uint16_t localPort) override { return inner_->Rebind(localPort); }
    bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) override;
    std::optional<std::uint32_t> Lookup(const QString& name) override {
        return inner_->Lookup(name);
    }

  private:
    std::unique_ptr<UdpTransport> inner_;
    TraceSink sink_;
};

class TracedSerialTransport final : public SerialTransport {
  public:
    TracedSerialTransport(std::unique_ptr<SerialTransport> inner, TraceSink sink);
    bool Open(const QString& name) override;
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    int OpenErrorCode() const override { return inner_->OpenErrorCode(); }
    bool GetState(ntp::SerialLineSettings& s) override { return inner_->GetState(s); }
    bool SetState(const ntp::SerialLineSettings& s) override { return inner_->SetState(s); }
    bool GetTimeouts(ntp::SerialTimeouts& t) override { return inner_->GetTimeouts(t); }
    bool SetTimeouts(const ntp::SerialTimeouts& t) override { return inner_->SetTimeouts(t); }
    void Flush() override { inner_->Flush(); }
    void DiscardInput() override { inner_->DiscardInput(); }
    bool StartWrite(const std::uint8_t* data, std::size_t count) override;
    ntp::SerialWriteResult LastWrite() override { return inner_->LastWrite(); }
    WaitResult WaitForData(int ms) override { return inner_->WaitForData(ms); }
    ReadResult Read(std::uint8_t* buffer, std::size_t max, int cycleMs) override;

  private:
    std::unique_ptr<SerialTransport> inner_;
    TraceSink sink_;
    std::string device_;
};

// Both transports of t, traced to sink.
Transports Traced(Transports t, TraceSink sink);

}  // namespace links
