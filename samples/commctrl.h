/* commctrl.h -- a small sample of the common controls' header, written for
 * MSGSCOUT's examples. It includes windows.h, which is already being read when
 * windows.h includes it: -v names that cycle. */
#include <windows.h>

#define LVM_FIRST               0x1000
#define TV_FIRST                0x1100

/* Status bar */
#define SB_SETTEXTA             (WM_USER+1)
#define SB_GETTEXTA             (WM_USER+2)
#define SB_GETTEXTLENGTHA       (WM_USER+3)
#define SB_SETPARTS             (WM_USER+4)

/* Toolbar */
#define TB_ENABLEBUTTON         (WM_USER + 1)
#define TB_CHECKBUTTON          (WM_USER + 2)
#define TB_PRESSBUTTON          (WM_USER + 3)

/* Tooltips */
#define TTM_ACTIVATE            (WM_USER + 1)
#define TTM_SETDELAYTIME        (WM_USER + 3)

/* List view */
#define LVM_GETBKCOLOR          (LVM_FIRST + 0)
#define LVM_SETBKCOLOR          (LVM_FIRST + 1)
#define LVM_GETITEMCOUNT        (LVM_FIRST + 4)
#define LVM_GETITEMA            (LVM_FIRST + 5)
#define LVM_SETITEMA            (LVM_FIRST + 6)
#define LVM_INSERTITEMA         (LVM_FIRST + 7)
#define LVM_DELETEITEM          (LVM_FIRST + 8)

/* Tree view */
#define TVM_INSERTITEMA         (TV_FIRST + 0)
#define TVM_DELETEITEM          (TV_FIRST + 1)
#define TVM_EXPAND              (TV_FIRST + 2)
#define TVM_GETITEMRECT         (TV_FIRST + 4)
#define TVM_GETCOUNT            (TV_FIRST + 5)
