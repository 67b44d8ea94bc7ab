#include "table/header_parts_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <mutex>

namespace {

// The point this thread's guarded read returns to; null outside such a read.
// Set before the read starts, so its storage exists before any fault.
thread_local sigjmp_buf* tReturnPoint = nullptr;

struct sigaction gBefore;  // what SIGBUS did before the guard's handler
std::once_flag gInstalled;

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* const point = tReturnPoint) {
        tReturnPoint = nullptr;
        siglongjmp(*point, 1);
    }
    // Not a guarded read's: as before the guard. A handler of its own is
    // called; otherwise the action is put back and the faulting access,
    // made again on return, meets it.
    if ((gBefore.sa_flags & SA_SIGINFO) != 0 && gBefore.sa_sigaction != nullptr) {
        gBefore.sa_sigaction(signal, info, context);
        return;
    }
    if (gBefore.sa_handler != SIG_DFL && gBefore.sa_handler != SIG_IGN) {
        gBefore.sa_handler(signal);
        return;
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGBUS, &plain, nullptr);
}

void install()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gBefore);
}

}  // namespace

bool readMappedGuarded(const std::function<void()>& read)
{
    std::call_once(gInstalled, install);
    sigjmp_buf point;
    tReturnPoint = &point;
    // The signal mask is saved with the point: SIGBUS is not left blocked.
    if (sigsetjmp(point, 1) != 0)
        return false;  // tReturnPoint was cleared by the handler
    try {
        read();
    } catch (...) {
        tReturnPoint = nullptr;
        throw;
    }
    tReturnPoint = nullptr;
    return true;
}
