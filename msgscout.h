// MSGSCOUT looks up window messages in windows.h: the program's classes.
#pragma once

#include "table/messages.h"  // CMessages, the message record
