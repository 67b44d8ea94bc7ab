// The message map: each window class's table from (message, control id,
// notification code) to a member handler without arguments, searched before the
// tables of its base classes.
#pragma once

#include "platform/win_types.h"

class CWnd;

using AFX_PMSG = void (CWnd::*)();

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;  // notification code; WM_COMMAND only
    UINT nID;    // control id; WM_COMMAND only
    AFX_PMSG pfn;  // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;  // null for CWnd's own
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                    \
protected:                                       \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                  \
        using ThisClass = theClass;                                                    \
        using TheBaseClass = baseClass;                                                \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                  \
    {0, 0, 0, nullptr}                                                                     \
    }                                                                                      \
    ;                                                                                      \
    static const AFX_MSGMAP messageMap = {TheBaseClass::GetThisMessageMap(), &messageEntries[0]}; \
    return &messageMap;                                                                    \
    }

// A member handler of a class derived from CWnd, as the table keeps it.
#define AFX_HANDLER(memberFxn) static_cast<AFX_PMSG>(memberFxn)

// Command id from a button (or Enter, Esc): notification code 0.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AFX_HANDLER(&ThisClass::memberFxn)},
#define ON_CONTROL(code, id, memberFxn) {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), AFX_HANDLER(&ThisClass::memberFxn)},
// The close request goes to the class's member named OnClose.
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, AFX_HANDLER(&ThisClass::OnClose)},
