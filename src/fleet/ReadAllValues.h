#pragma once
// The one place that knows how the protocol's read-all decoding names what it found: it turns
// the decoding's field assignments into the tool's plain parameter values.

#include <string>

#include "fleet/Parameters.h"
#include "protocol/ReadAllDecoding.h"

namespace fleet {

// The values of a decoded read-all reply. Throws ValueError (naming the parameter) when the
// decoding stopped at a conversion error, left a parameter out, or gave an octet that is not a
// number from 0 to 255.
ParameterSet ValuesFromDecoding(const ntp::ReadAllDecoding& decoding);

}  // namespace fleet
