#include "fleet/Request.h"

namespace fleet {

std::size_t Config::TargetCount() const {
    if (serial) return 1;
    if (range) return static_cast<std::size_t>(range->Size());
    return targets.size();
}

bool Config::NeedsPassword() const {
    const bool writes = command == CommandKind::Write || command == CommandKind::SetDefaults ||
                        command == CommandKind::Passwd ||
                        (command == CommandKind::Commission && commission && !commission->check &&
                         !commission->status && !commission->dryRun);
    return writes && !serial;
}

}  // namespace fleet
