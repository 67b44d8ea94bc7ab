// The window module's own statics and entry point. Loading the module runs its
// static initialisation, which constructs the application object before the
// executable calls the entry point, as a program linked in one piece would.
#include "msgscout.h"
#include "window/start_ahead.h"
#include "window_module.h"

// The one application object; it touches no window system until AfxWinMain.
CTheApp anApp;

extern "C" __attribute__((visibility("default"))) int msgscoutWindowMain(int argc, char** argv)
{
    return lookUpWindowMain(argc, argv);
}
