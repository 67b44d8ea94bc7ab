// Which of the four ranges of window-message numbers a number lies in, as the
// command line explains an unknown number.
#pragma once

#include <string>

#include "table/types.h"

// For example "system range 0x0000-0x03FF", or for 0x0401
// "WM_USER+0x1: private to a window class, 0x0400-0x7FFF".
std::string describeRange(WORD id);
