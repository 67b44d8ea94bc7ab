#include "platform/system.h"

#include <QApplication>

#include "platform/hooks.h"

namespace {

BeepHandler& beepHandler()
{
    static BeepHandler handler;
    return handler;
}

}  // namespace

LONG GetDialogBaseUnits()
{
    // The program sizes its list's tab stop from these. A Linux desktop has no
    // system font of a fixed cell, and measuring its default font would move the
    // list's number column with the user's font settings (DejaVu Sans 9 pt gives
    // 7, half the stop), so report the cell of the standard system font the
    // layout was drawn for: 8 across, 16 down.
    return MAKELONG(8, 16);
}

BOOL MessageBeep(UINT uType)
{
    if (beepHandler()) {
        beepHandler()(uType);
        return TRUE;
    }
    QApplication::beep();
    return TRUE;
}

BeepHandler AfxSetBeepHandler(BeepHandler handler)
{
    BeepHandler old = std::move(beepHandler());
    beepHandler() = std::move(handler);
    return old;
}
