#pragma once
// The list's files: a hosts file (one HOST[:PORT] a line, as ntpclock-cli --hosts reads it) or a
// commissioning plan (CSV with name and clock_address, as ntpclock-cli commission reads it),
// told apart by the plan's header; read by the fleet library's own readers.

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "building/RowModel.h"

namespace building {

// A file that cannot be taken: the message says why (with the line).
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The rows of a hosts file's or a plan's text (a plan's rows at their clock_address and port);
// throws FileError. isPlan: told whether the text was a plan.
std::vector<Row> RowsOfText(const QByteArray& bytes, std::uint16_t port, bool* isPlan = nullptr);
// The same from a file.
std::vector<Row> ReadRowsFile(const QString& path, std::uint16_t port, bool* isPlan = nullptr);

}  // namespace building
