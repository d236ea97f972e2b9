#pragma once
// The window's small dialogs: the confirmation of an action (with the explicit tick some need),
// one address to add, and the range of a scan.

#include <QString>
#include <cstdint>
#include <optional>

#include "fleet/Targets.h"

class QWidget;

namespace building {

struct Confirmation {
    QString title;
    QString text;
    // A box that must be ticked before OK can be pressed (empty: none).
    QString required = {};
    // A box the operator may tick, whose state comes back (empty: none).
    QString option = {};
};
struct Confirmed {
    bool ok = false;
    bool option = false;
};
Confirmed Confirm(QWidget* parent, const Confirmation& c);

// One HOST[:PORT]; nothing when cancelled. A text that is no target is said in the dialog.
std::optional<fleet::Target> AskTarget(QWidget* parent, std::uint16_t defaultPort);

struct ScanAsked {
    fleet::AddressRange range;
    std::uint16_t port = fleet::kDefaultPort;
    double rate = 0;  // addresses asked per second, 0: as fast as the replies allow
};
std::optional<ScanAsked> AskScan(QWidget* parent, std::uint16_t defaultPort);

}  // namespace building
