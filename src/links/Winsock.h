#pragma once
// Windows only: Winsock is started once per process, by the first socket or host lookup, and
// stays up until the process ends. False when it could not be started.

namespace links {

bool StartWinsock();

}  // namespace links
