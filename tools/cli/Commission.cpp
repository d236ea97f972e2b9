// commission: new clocks brought one after another from the factory address to a plan's rows.

#include "fleet/Commission.h"

#include <QDir>
#include <cstdio>
#include <memory>

#include "Commands.h"
#include "Output.h"
#include "Session.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/SerialRunner.h"

namespace cli {

int RunCommission(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const fleet::CommissionOptions& k = *c.commission;
    if (k.check) {
        std::printf("plan %s: %zu rows, no problem\n", k.planPath.toStdString().c_str(),
                    k.plan.rows.size());
        return fleet::kExitOk;
    }
    PrintToStderr("record: " + QDir::toNativeSeparators(k.recordPath).toStdString());
    s.BindLocalPort(": the requests go out from another port");
    std::unique_ptr<fleet::SerialRunner> serial;
    if (c.Serial()) {
        serial = std::make_unique<fleet::SerialRunner>(s.trace, s.secrets);
        std::string error;
        if (!serial->Open(*c.serial, error)) throw RunFailed(error);
    }
    SignalStop stop;
    const int exit = fleet::RunCommission(c, s.Transport(), serial.get(), s.password, stop);
    fleet::SecretStore::Get().Wipe();
    return exit;
}

}  // namespace cli
