// Services of the window system that belong to no window.
#pragma once

#include "platform/win_types.h"

// Low word: the horizontal base unit (average character width) of the system
// font; high word: its height.
LONG GetDialogBaseUnits();

// The default alert sound for type 0.
BOOL MessageBeep(UINT uType);
