/*
 * Keeps a registry of window classes by name and hands out icon and cursor handles. RegisterClass
 * stores its own copy of a record, which GetClassInfo copies back out. LoadIcon goes from a
 * resource name through the resource script to an embedded file, and AfxIconFileName turns the
 * handle back into that file's name. The registry and the icon cache are function-local statics
 * that are never emptied.
 */
#include "platform/window_class.h"

#include <map>
#include <memory>
#include <string>

#include "platform/diagnostics.h"
#include "platform/internal.h"
#include "platform/resources.h"
#include "platform/wnd.h"

// Carries just the name of the embedded file; no image is decoded here.
struct HICON__ {
    std::string fileName;
};
struct HCURSOR__ {
    int id;
};

namespace {

struct RegisteredClass {
    WNDCLASS record;
    std::string name;  // record.lpszClassName points here
};

// Entries are held by pointer so that a RegisteredClass never moves: a short name can lie inside
// the string object itself, and a move would leave record.lpszClassName pointing at the old place.
std::map<std::string, std::unique_ptr<RegisteredClass>>& classes()
{
    static std::map<std::string, std::unique_ptr<RegisteredClass>> registry;
    return registry;
}

}  // namespace

BOOL RegisterClass(const WNDCLASS* lpWndClass)
{
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr || *lpWndClass->lpszClassName == '\0')
        return FALSE;
    auto entry = std::make_unique<RegisteredClass>();
    entry->record = *lpWndClass;
    entry->name = lpWndClass->lpszClassName;
    entry->record.lpszClassName = entry->name.c_str();
    entry->record.lpszMenuName = nullptr;  // dialogs here have no menu
    // Copied because entry is given away in the next statement, while the trace lines still need
    // the name.
    const std::string name = entry->name;
    if (!classes().emplace(name, std::move(entry)).second) {
        TRACE("RegisterClass: %s is registered already", name.c_str());
        return FALSE;
    }
    TRACE("RegisterClass: %s", name.c_str());
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR lpszClassName, WNDCLASS* lpWndClass)
{
    if (lpszClassName == nullptr)
        return FALSE;
    const auto it = classes().find(lpszClassName);
    if (it == classes().end())
        return FALSE;
    // A null lpWndClass just asks whether the class exists. The copied record's lpszClassName
    // points into the registry's string, not the caller's.
    if (lpWndClass)
        *lpWndClass = it->second->record;
    return TRUE;
}

LRESULT DefDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (wnd != nullptr && message == WM_CLOSE) {
        // The dialog need not have a cancel button: the command is sent regardless, with a null
        // window as lParam.
        CWnd* cancel = wnd->GetDlgItem(IDCANCEL);
        return wnd->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
    }
    return 0;
}

HICON LoadIcon(HINSTANCE, LPCSTR lpszIconName)
{
    if (lpszIconName == nullptr)
        return nullptr;
    // Gives the same handle for a repeated name and owns it. Failures are not remembered, so a
    // missing icon is looked up again.
    static std::map<std::string, std::unique_ptr<HICON__>> loaded;
    if (const auto it = loaded.find(lpszIconName); it != loaded.end())
        return it->second.get();
    try {
        const ResourceScript& script = AfxResourceScript();
        const auto icon = script.icons.find(lpszIconName);
        if (icon == script.icons.end() || !AfxFindResourceFile(icon->second))
            return nullptr;
        auto handle = std::make_unique<HICON__>(HICON__{icon->second});
        HICON result = handle.get();
        loaded.emplace(lpszIconName, std::move(handle));
        return result;
    } catch (const ResourceScriptError& error) {
        TRACE("LoadIcon %s: %s", lpszIconName, error.what());
        return nullptr;
    }
}

HCURSOR LoadCursor(HINSTANCE, int idCursor)
{
    static HCURSOR__ arrow{IDC_ARROW};
    return idCursor == IDC_ARROW ? &arrow : nullptr;
}

std::optional<std::string> AfxIconFileName(HICON hIcon)
{
    if (hIcon == nullptr)
        return std::nullopt;
    return hIcon->fileName;
}
