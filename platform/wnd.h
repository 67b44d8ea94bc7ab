// Windows and controls as the program sees them: a CWnd wraps one window of the
// platform; a dialog built from a template owns a wrapper for each control.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/list_rows.h"
#include "platform/message_map.h"
#include "platform/win_types.h"

class CWnd {
public:
    CWnd();
    virtual ~CWnd();  // destroys the window if it still exists
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;  // null until created, and again once destroyed
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The permanent wrapper of a window, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // The wrapper of the window that holds the keyboard focus, or null.
    static CWnd* GetFocus();

    // Runs the message through the message maps, then the default handling.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    BOOL DestroyWindow();
    BOOL ShowWindow(int nCmdShow);
    void UpdateWindow();
    void SetRedraw(BOOL bRedraw = TRUE);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void SetFocus();
    BOOL EnableWindow(BOOL bEnable = TRUE);

    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    int GetDlgCtrlID() const;

    CWnd* GetDlgItem(int nID) const;
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    // Copies at most nMaxCount - 1 characters and a terminating zero; the count copied.
    int GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const;
    void SetDlgItemText(int nID, std::string_view text);

    // A box owned by this window and modal to it; the button pressed (IDOK, IDYES...).
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // What a message does that no map entry takes.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called while the window goes away, before the handle is cleared.
    virtual void OnNcDestroy();

    // Makes this object the permanent wrapper of a window (the platform's business).
    void Attach(HWND hWnd);
    HWND Detach();

    // The wrappers of the controls, in template order.
    std::vector<std::unique_ptr<CWnd>> m_controls;

    friend class CDialog;
    friend struct PlatformAccess;
};

class CStatic : public CWnd {};
class CEdit : public CWnd {
public:
    // Selects the characters from nStartChar up to nEndChar (-1: to the end), so
    // that typing replaces them; nStartChar -1 removes the selection. The focus
    // stays where it is.
    void SetSel(int nStartChar, int nEndChar);
};

class CButton : public CWnd {
public:
    int GetCheck() const;  // nonzero when ticked
    void SetCheck(int nCheck);
};

// A list of text rows; with the sorted style every row goes to its place in the
// list order of table/rows.h (letters folded to lower case, the tab first).
class CListBox : public CWnd {
public:
    int AddString(std::string_view item);  // the row's index
    // Adds the rows as AddString would, one after another in their order of
    // adding, in one step: into an empty list their bytes are taken over, and a
    // sorted list takes the order that CListRows::Sort made (on any thread,
    // ahead of time) instead of sorting them itself. rows is left empty. The
    // number of rows added, or LB_ERR.
    int AddStrings(CListRows&& rows);
    // Selects the first row after nStartAfter (-1: from the top, wrapping round)
    // that begins with the text, ignoring case, and scrolls it into view. The
    // row's index, or LB_ERR with the selection unchanged.
    int SelectString(int nStartAfter, std::string_view item);
    int FindString(int nStartAfter, std::string_view item) const;
    // One stop: every cxEachStop dialog units of the list's font.
    BOOL SetTabStops(int cxEachStop);
    int GetCount() const;
    int GetCurSel() const;  // LB_ERR when no row is selected
    int SetCurSel(int nSelect);
    std::string GetText(int nIndex) const;  // empty for an index out of range
    void ResetContent();
};

class CDialog : public CWnd {
public:
    CDialog();
    ~CDialog() override;

    // Builds the window and its controls from the dialog template nIDTemplate of
    // the program's resources, runs OnInitDialog and, when it returns TRUE, gives
    // the focus to the first tab stop, all before returning. A template with the
    // visible style is shown at the end. FALSE (and no window) when the template
    // or its window class is missing or the window cannot be built.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

protected:
    virtual BOOL OnInitDialog();
    void OnOK();      // hides the window
    void OnCancel();  // hides the window
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()
};
