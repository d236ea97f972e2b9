#pragma once
// The simulated clock: its twelve parameters and its write password, each with a working and a
// non-volatile value, and the clock's answer to one request on either link. Standard C++ only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SerialFramer.h"
#include "protocol/Frames.h"
#include "protocol/Parameters.h"

namespace ntpsim {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The link a request came in on. Only the UDP link carries and checks the password trailer.
enum class SimLink { Udp, Serial };

// What the clock does with one request.
struct Answer {
    Bytes reply;              // empty: the clock does not answer
    std::string description;  // one line, ASCII, never holds a password
};

class ClockModel {
  public:
    ClockModel();

    // Answers one request: on the UDP link one datagram, on the serial link one frame up to and
    // including its end byte (see SerialFramer). Takes what the request writes.
    Answer Respond(SimLink link, ByteView request);

    // Power cycle: every working value (parameters and password) is restored from non-volatile
    // memory.
    void PowerCycle();

    // Sets the write password, working and non-volatile. Returns false, changing nothing, for a
    // text that ntp::FitsPasswordRule refuses.
    bool SetWritePassword(std::string_view password);
    const std::string& WritePassword() const { return password_.working; }

    // While set, a password change with the right current password is refused ('E' in the reply).
    void SetRefusePasswordChange(bool refuse) { refusePasswordChange_ = refuse; }

    // While set, the UDP link takes every request whatever its password field, and a request
    // without a trailer as well (its reply then has no trailer either), until a password change
    // is taken; from then on the new password is checked. Off at start.
    void SetAcceptAnyPassword(bool accept) { acceptAnyPassword_ = accept; }
    bool AcceptsAnyPassword() const { return acceptAnyPassword_; }

    // Sets a parameter, working and non-volatile, to a text as given, even one that a write could
    // not set, so that a read-all reports it. Returns false, changing nothing, for a command that
    // is not one of the twelve parameters.
    bool SetValue(ntp::Command parameter, std::string_view value);

    // The replies built from the working values: read-all, and set defaults without the reset
    // (on the UDP link ending in the given trailer, the request's own).
    Bytes ReadAllReply(SimLink link) const;
    Bytes SetDefaultsReply(SimLink link, ByteView trailer) const;

    // Whether a request asks for a read-all: on the UDP link a datagram beginning A0 30 30 41 FF,
    // on the serial link a frame of kind A0 with the letter A at index 3.
    static bool IsReadAll(SimLink link, ByteView request);

    // The values as the frames carry them ("192168000001", "+05", "03600", "025"), for the twelve
    // parameters G to Y; any other command gives the empty text.
    const std::string& Working(ntp::Command parameter) const;
    const std::string& NonVolatile(ntp::Command parameter) const;

  private:
    struct Stored {
        std::string working;
        std::string nonVolatile;
    };
    struct Decoded;

    Answer RespondUdp(ByteView datagram);
    Answer RespondSerial(ByteView frame);
    Answer Apply(const Decoded& command, ByteView request, SimLink link);
    Answer ChangePassword(const Decoded& command, ByteView request, bool trailer);
    Answer SetDefaults(const Decoded& command, ByteView request, SimLink link);
    std::string Take(char letter, std::string_view payload, bool nonVolatile);
    std::string TakeWriteAll(const Decoded& command);
    std::string TakePassword(std::string_view payload, bool nonVolatile);
    void ResetNetwork(bool nonVolatile);
    Bytes ReadAllUdp() const;
    Bytes SingleFrames(std::size_t count) const;

    std::array<Stored, ntp::kParameterCount> parameters_;
    Stored password_;
    bool refusePasswordChange_ = false;
    bool acceptAnyPassword_ = false;
};

// Marks the bytes of password fields in a request or reply, by the rule of the frame trace
// (ntp::trace::PasswordBytes): the 8 bytes after a trailer mark, and the payload of a password
// command.
std::vector<bool> PasswordBytes(ByteView bytes);

// Bytes as upper-case hex separated by blanks; each run of marked bytes is shown as one '*' per
// byte without blanks ("56 ******** FF").
std::string FormatHex(ByteView bytes, const std::vector<bool>& hidden);
// The same, appended to out.
void AppendHex(std::string& out, ByteView bytes, const std::vector<bool>& hidden);

}  // namespace ntpsim
