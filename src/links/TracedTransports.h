#pragma once
// Transports that show every frame they carry to a trace sink: each datagram sent and received,
// each write to the serial line and each read from it, as one line of the frame trace (time,
// link, peer, direction, the bytes in hex and decoded, password fields masked). The transport
// underneath does the work; the trace changes nothing of what goes to the clock.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "links/SerialTransport.h"
#include "links/Transports.h"
#include "links/UdpTransport.h"

namespace links {

// Receives one finished trace line (without its line break).
using TraceSink = std::function<void(const std::string& line)>;
// The passwords in use; the trace masks their bytes wherever they occur in what it shows.
using SecretSource = std::function<std::vector<std::string_view>()>;

// The passwords a tracer has seen go out in its frames (the LAN trailer's field, a password
// command's payload), kept only while it lives and overwritten when it goes. A tracer that is
// not given a SecretSource masks these.
class LearnedSecrets {
  public:
    ~LearnedSecrets();
    void Learn(const std::uint8_t* frame, std::size_t count);
    std::vector<std::string_view> Held() const;

  private:
    std::vector<std::string> secrets_;
};

class TracedUdpTransport final : public UdpTransport {
    friend class TracedSerialTransport;

  public:
    TracedUdpTransport(std::unique_ptr<UdpTransport> inner, TraceSink sink,
                       SecretSource secrets = {});
    bool Rebind(std::uint16_t localPort) override { return inner_->Rebind(localPort); }
    bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) override;
    std::optional<std::uint32_t> Lookup(const QString& name) override {
        return inner_->Lookup(name);
    }

  private:
    std::string Line(const std::string& peer, bool sent, const QByteArray& data);
    std::unique_ptr<UdpTransport> inner_;
    TraceSink sink_;
    SecretSource secrets_;
    std::shared_ptr<LearnedSecrets> learned_;
};

class TracedSerialTransport final : public SerialTransport {
  public:
    TracedSerialTransport(std::unique_ptr<SerialTransport> inner, TraceSink sink,
                          SecretSource secrets = {});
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
    // From now on masks what udp learns, and udp what this learns.
    void ShareLearned(TracedUdpTransport& udp) { learned_ = udp.learned_; }

  private:
    std::string Line(bool sent, const std::uint8_t* data, std::size_t count);
    std::unique_ptr<SerialTransport> inner_;
    TraceSink sink_;
    SecretSource secrets_;
    std::shared_ptr<LearnedSecrets> learned_;
    std::string device_;
};

// Both transports of t, traced to sink; each masks the passwords either has seen go out.
Transports Traced(Transports t, TraceSink sink);

}  // namespace links
