#pragma once
// The clock's address as the LAN dialog shows it, from the four octet texts of the form.

#include <string>
#include <string_view>

namespace ntp {

// The dotted address written into the LAN dialog after the clock's own address was saved: each
// octet without its leading '0's ("0" when nothing is left), joined by '.'.
std::string DottedAddressFromOctets(std::string_view o1, std::string_view o2, std::string_view o3,
                                    std::string_view o4);

}  // namespace ntp
