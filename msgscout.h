// MSGSCOUT looks up window messages in windows.h: the program's classes.
#pragma once

#include "table/messages.h"   // CMessages, the message record
#include "window/dlg_lookup.h"  // CDlgLookUp, the lookup window
#include "window/the_app.h"     // CTheApp, the application
