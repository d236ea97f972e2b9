/*
 * Builds a dotted address from four octet texts by trimming zeros; it checks neither digits nor
 * range.
 */
#include "protocol/DottedAddress.h"

namespace ntp {

std::string DottedAddressFromOctets(std::string_view o1, std::string_view o2, std::string_view o3,
                                    std::string_view o4) {
    std::string address;
    const std::string_view octets[] = {o1, o2, o3, o4};
    for (int i = 0; i < 4; ++i) {
        // "010" becomes "10"; "000" and an empty text both find no other character and become "0".
        const std::size_t first = octets[i].find_first_not_of('0');
        if (first == std::string_view::npos) {
            address += '0';
        } else {
            address.append(octets[i].substr(first));
        }
        if (i < 3) address += '.';
    }
    return address;
}

}  // namespace ntp
