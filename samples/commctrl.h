/* commctrl.h -- a small sample header for MSGSCOUT: some of the common
 * controls' messages and notification codes under their usual names and
 * numbers, written in the layout the real header uses. samples/windows.h
 * includes it. */

#ifndef _INC_SAMPLE_COMMCTRL
#define _INC_SAMPLE_COMMCTRL

/* Notification codes count down from 0 in ranges of their own. */
#define NM_FIRST                (0U-  0U)
#define LVN_FIRST               (0U-100U)
#define TVN_FIRST               (0U-400U)
#define TTN_FIRST               (0U-520U)
#define TBN_FIRST               (0U-700U)

#define NM_OUTOFMEMORY          (NM_FIRST-1)
#define NM_CLICK                (NM_FIRST-2)
#define NM_DBLCLK               (NM_FIRST-3)
#define NM_RETURN               (NM_FIRST-4)
#define NM_RCLICK               (NM_FIRST-5)
#define NM_SETFOCUS             (NM_FIRST-7)
#define NM_KILLFOCUS            (NM_FIRST-8)
#define NM_CUSTOMDRAW           (NM_FIRST-12)

#define LVN_ITEMCHANGING        (LVN_FIRST-0)
#define LVN_ITEMCHANGED         (LVN_FIRST-1)
#define LVN_COLUMNCLICK         (LVN_FIRST-8)
#define TVN_SELCHANGEDA         (TVN_FIRST-2)
#define TTN_SHOW                (TTN_FIRST-1)
#define TBN_DROPDOWN            (TBN_FIRST-10)

/* Toolbars, tooltips, status bars and progress bars count from WM_USER. */
#define TB_ENABLEBUTTON         (WM_USER+1)
#define TB_CHECKBUTTON          (WM_USER+2)
#define TB_PRESSBUTTON          (WM_USER+3)
#define TB_HIDEBUTTON           (WM_USER+4)
#define TTM_ACTIVATE            (WM_USER+1)
#define TTM_SETDELAYTIME        (WM_USER+3)
#define TTM_ADDTOOLA            (WM_USER+4)
#define SB_SETTEXTA             (WM_USER+1)
#define SB_GETTEXTA             (WM_USER+2)
#define SB_GETTEXTLENGTHA       (WM_USER+3)
#define SB_SETPARTS             (WM_USER+4)
#define PBM_SETRANGE            (WM_USER+1)
#define PBM_SETPOS              (WM_USER+2)

/* List views and tree views have bases of their own. */
#define LVM_FIRST               0x1000
#define TV_FIRST                0x1100
#define LVM_GETBKCOLOR          (LVM_FIRST+0)
#define LVM_SETBKCOLOR          (LVM_FIRST+1)
#define LVM_GETITEMCOUNT        (LVM_FIRST+4)
#define LVM_GETITEMA            (LVM_FIRST+5)
#define LVM_SETITEMA            (LVM_FIRST+6)
#define LVM_INSERTITEMA         (LVM_FIRST+7)
#define LVM_DELETEITEM          (LVM_FIRST+8)
#define LVM_GETNEXTITEM         (LVM_FIRST+12)
#define LVM_GETITEMTEXTA        (LVM_FIRST+45)
#define TVM_INSERTITEMA         (TV_FIRST+0)
#define TVM_DELETEITEM          (TV_FIRST+1)
#define TVM_EXPAND              (TV_FIRST+2)
#define TVM_GETITEMRECT         (TV_FIRST+4)
#define TVM_GETCOUNT            (TV_FIRST+5)

#endif  /* _INC_SAMPLE_COMMCTRL */
