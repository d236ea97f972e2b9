#pragma once
// Errors that leave an event handler and end in the application's exception display.
// Messages are UTF-8. A ConversionError keeps the refused text as the single-byte text it was
// (Text()), and the exception display shows it converted; other messages quote field texts only
// by their printable ASCII characters, so that a message is always valid UTF-8.

#include <stdexcept>
#include <string>

namespace ntp {

// Base of every error that the exception display shows with its message.
class PlatformError : public std::runtime_error {
  public:
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

// A text that the platform's text-to-integer conversion does not accept.
class ConversionError : public PlatformError {
  public:
    explicit ConversionError(std::string text)
        : PlatformError("'" + text + "' is not a valid integer value"), text_(std::move(text)) {}
    // The refused text, single-byte (Windows-1251) as it was converted.
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// A field text that no frame can carry (wrong length, missing sign, a byte that would end the
// frame). The frame is not built and nothing is sent.
class FrameError : public PlatformError {
  public:
    explicit FrameError(const std::string& message) : PlatformError(message) {}
};

}  // namespace ntp
