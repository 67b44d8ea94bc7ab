// Window classes: a small registry of named classes that dialog templates refer
// to. A class gives its windows their icon.
#pragma once

#include "platform/win_types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = 0;
    LPCSTR lpszMenuName = nullptr;
    LPCSTR lpszClassName = nullptr;
};

inline constexpr int DLGWINDOWEXTRA = 30;
inline constexpr int IDC_ARROW = 32512;

// Nonzero on success; 0 for a class without a name or one already registered.
BOOL RegisterClass(const WNDCLASS* lpWndClass);
// Nonzero and the class's record when a class of that name is registered.
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpszClassName, WNDCLASS* lpWndClass);

// The default handling of a dialog's messages: a close request becomes IDCANCEL.
LRESULT DefDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The icon resource of that name in the program's resources, or null.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpszIconName);
HCURSOR LoadCursor(HINSTANCE hInstance, int idCursor);
