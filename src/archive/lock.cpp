#include "archive/lock.h"

#include <chrono>
#include <thread>

#include "archive/fileio.h"
#include "base/message.h"
#include "base/text.h"
#include "core/state.h"

int ArchiveLockWaitMs = 4000;

namespace {

int Depth = 0;      // holders in this program
int Handle = -1;    // the lock's handle while Depth > 0, or -1 when it could not be had at all
bool Told = false;  // "cannot be locked" said once per run

}  // namespace

std::string LockFileName() { return View.HomeDir + "BILER.LCK"; }

std::string ArchiveBusyText() { return std::string("Arkivet er optaget af et andet program - prøv igen "_w); }

ArchiveLock::ArchiveLock(bool sayBusy) {
    if (Depth > 0) {
        ++Depth;
        ok = true;
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ArchiveLockWaitMs);
    bool waited = false;
    for (;;) {
        const int h = afile::Ops.TryLock(LockFileName());
        if (h >= 0 || h == -2) {
            // A folder that takes no lock file (read-only, or a share without locks) is used as
            // before: what only reads still works, and what writes fails on its own.
            if (h == -2 && !Told) {
                msg::Tell("Arkivet kan ikke låses: "_w);
                msg::Tell(LockFileName());
                msg::Tell(" ");
                Told = true;
            }
            Handle = h;
            Depth = 1;
            ok = true;
            return;
        }
        if (Clock::now() >= until) break;
        if (!waited) {
            msg::Tell("Venter på arkivet (et andet program bruger det) "_w);
            waited = true;
        }
        // The devices keep running meanwhile, as under every other wait of the program.
        if (Hooks.PollDevices) Hooks.PollDevices();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (sayBusy) msg::Tell(ArchiveBusyText());
}

ArchiveLock::~ArchiveLock() {
    if (!ok || --Depth > 0) return;
    if (Handle >= 0) afile::Ops.Close(Handle);
    Handle = -1;
}
