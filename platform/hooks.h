// Replaceable services, so that tests answer boxes, count beeps and read the
// diagnostic output without a person. Each setter returns the handler it
// replaced; an empty handler restores the real service.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

class CWnd;

struct MessageBoxRequest {
    CWnd* owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
    bool ownerVisible = false;  // whether the owner was on the screen when asked
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
MessageBoxHandler AfxSetMessageBoxHandler(MessageBoxHandler handler);

using BeepHandler = std::function<void(UINT type)>;
BeepHandler AfxSetBeepHandler(BeepHandler handler);

// Receives the diagnostic lines in place of standard error.
using TraceHandler = std::function<void(std::string_view line)>;
TraceHandler AfxSetTraceHandler(TraceHandler handler);
// Overrides the switch read from AFX.INI.
void AfxSetTraceEnabled(bool enabled);

// Replaces the program's resource script (msgscout.rc) with this text; an empty
// text goes back to the embedded one.
void AfxSetResourceScript(std::string text);
