// The program's whole start-up as `msgscout` without arguments runs it (load or
// scan, the start-up question, the filled list, the first paint), then the
// window closed as a user closes it, and the normal end. For measurements that
// need a start with no one at the screen: peak memory, valgrind.
//
// The start-up question is answered Yes (MSGSCOUT_PROBE_ANSWER=no says No), a
// warning is acknowledged; the window is closed right after its first paint.
#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "bench/close_after_first_paint.h"
#include "msgscout.h"
#include "platform/hooks.h"
#include "window/start_ahead.h"

CTheApp anApp;

namespace {

void installCloser() { qApp->installEventFilter(new CloseAfterFirstPaint(qApp, false)); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installCloser)

int main(int argc, char** argv)
{
    const char* answer = std::getenv("MSGSCOUT_PROBE_ANSWER");
    const bool bYes = answer == nullptr || std::strcmp(answer, "no") != 0;
    AfxSetMessageBoxHandler([bYes](const MessageBoxRequest& request) {
        if ((request.style & 0x000F) == MB_YESNO)
            return bYes ? IDYES : IDNO;
        return IDOK;
    });
    return lookUpWindowMain(argc, argv);  // as the program's window module runs it
}
