#pragma once
// The serial side of the tool: one clock on a serial line, through the links' exchange driver
// and serial transport, one request after another.

#include <functional>
#include <string>
#include <vector>

#include "Exchange.h"
#include "Options.h"

namespace cli {

class SerialRunner {
  public:
    using Trace = std::function<void(bool sent, ByteView bytes)>;
    Trace trace;

    // Opens and sets up the line; false and the reason when it cannot.
    bool Open(const SerialOptions& options, std::string& error);
    // One judgement: the first that was not Ok, or the last one.
    Judgement Run(const std::vector<Request>& requests);

    SerialRunner();
    ~SerialRunner();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace cli
