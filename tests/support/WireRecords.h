#pragma once
// The twelve records of the read-all reply and of the write-all frame, written out byte for byte
// for the parameter sets the tests use: each the letter, the payload and the end byte FF, in the
// order G M C S T N D Z H L X Y. Tests put their expected frames and replies together from them
// as the layouts do: a LAN datagram is its head (kind byte, 30 30), the records and its trailer;
// a serial reply or write-all is one frame per record.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "protocol/Bytes.h"

namespace wirerecords {

using ntp::test::Bytes;
using ntp::test::operator+;
using Records = std::array<const char*, 12>;

// 192.168.0.1, 255.255.255.0, 192.168.0.60, 51.145.123.29, 0, 3600, 43200, 0, 8:00:00, 19:00:00,
// 25, 5: the form's values at start and the simulated clock's.
inline constexpr Records kDefaultRecords = {
    "47 31 39 32 31 36 38 30 30 30 30 30 31 FF",  // G 192168000001
    "4D 32 35 35 32 35 35 32 35 35 30 30 30 FF",  // M 255255255000
    "43 31 39 32 31 36 38 30 30 30 30 36 30 FF",  // C 192168000060
    "53 30 35 31 31 34 35 31 32 33 30 32 39 FF",  // S 051145123029
    "54 2B 30 30 FF",                             // T +00
    "4E 30 33 36 30 30 FF",                       // N 03600
    "44 34 33 32 30 30 FF",                       // D 43200
    "5A 2B 30 30 FF",                             // Z +00
    "48 32 38 38 30 30 FF",                       // H 28800
    "4C 36 38 34 30 30 FF",                       // L 68400
    "58 30 32 35 FF",                             // X 025
    "59 30 30 35 FF",                             // Y 005
};

// 10.1.2.254, 255.255.0.0, 10.1.2.3, 10.1.2.1, -7, 600, 1200, +5, 7:05:09, 22:30:15, 10, 3: a set
// in which every value differs from the defaults.
inline constexpr Records kExampleRecords = {
    "47 30 31 30 30 30 31 30 30 32 32 35 34 FF",  // G 010001002254
    "4D 32 35 35 32 35 35 30 30 30 30 30 30 FF",  // M 255255000000
    "43 30 31 30 30 30 31 30 30 32 30 30 33 FF",  // C 010001002003
    "53 30 31 30 30 30 31 30 30 32 30 30 31 FF",  // S 010001002001
    "54 2D 30 37 FF",                             // T -07
    "4E 30 30 36 30 30 FF",                       // N 00600
    "44 30 31 32 30 30 FF",                       // D 01200
    "5A 2B 30 35 FF",                             // Z +05
    "48 32 35 35 30 39 FF",                       // H 25509
    "4C 38 31 30 31 35 FF",                       // L 81015
    "58 30 31 30 FF",                             // X 010
    "59 30 30 33 FF",                             // Y 003
};

// The records with some of them (by index) replaced.
inline Records With(Records records,
                    std::initializer_list<std::pair<std::size_t, const char*>> replaced) {
    for (const auto& [index, record] : replaced) records.at(index) = record;
    return records;
}

// One datagram: the head, the first `count` records, the trailer.
inline Bytes Datagram(const char* head, const Records& records, std::size_t count = 12,
                      const char* trailer = "") {
    Bytes out = ntp::test::Hex(head);
    for (std::size_t i = 0; i < count; ++i) out = out + ntp::test::Hex(records.at(i));
    return out + ntp::test::Hex(trailer);
}

// The records from `from` to before `to`, each a frame of its own behind the head.
inline Bytes Frames(const char* head, const Records& records, std::size_t from = 0,
                    std::size_t to = 12) {
    Bytes out;
    for (std::size_t i = from; i < to; ++i) {
        out = out + ntp::test::Hex(head) + ntp::test::Hex(records.at(i));
    }
    return out;
}

}  // namespace wirerecords
