/* controls.h -- a small sample header for MSGSCOUT: the messages of the system's
 * controls as 16-bit Windows numbered them, counted from WM_USER (so 0x0400
 * alone is EM_GETSEL, CB_GETEDITSEL, BM_GETCHECK, STM_SETICON and SBM_SETPOS),
 * and the notification codes the controls send in WM_COMMAND. samples/windows.h
 * includes it. */

#ifndef _INC_SAMPLE_CONTROLS
#define _INC_SAMPLE_CONTROLS

/* Edit controls */
#define EM_GETSEL               (WM_USER+0)
/* WM_USER is 0x0400, so this is 0x0401, the number that BM_SETCHECK, STM_GETICON, LB_ADDSTRING,
   CB_LIMITTEXT and SBM_GETPOS have too. Only the kind of the receiving control tells them apart. */
#define EM_SETSEL               (WM_USER+1)
#define EM_GETRECT              (WM_USER+2)
#define EM_SETRECT              (WM_USER+3)
/* The offsets are written out because they do not run on: +4 and +5 have no name here, and this
   one is 0x0406. */
#define EM_LINESCROLL           (WM_USER+6)
#define EM_GETMODIFY            (WM_USER+8)
#define EM_SETMODIFY            (WM_USER+9)
/* The offsets are decimal but the base is hexadecimal: WM_USER+10 is 0x040A, not 0x0410. */
#define EM_GETLINECOUNT         (WM_USER+10)
#define EM_LINEINDEX            (WM_USER+11)
#define EM_LINELENGTH           (WM_USER+17)
#define EM_REPLACESEL           (WM_USER+18)
#define EM_GETLINE              (WM_USER+20)
#define EM_LIMITTEXT            (WM_USER+21)
#define EM_CANUNDO              (WM_USER+22)
#define EM_UNDO                 (WM_USER+23)

/* These codes arrive inside WM_COMMAND and are no messages themselves, although the numbers
   coincide: 0x0100 is also WM_KEYDOWN, and EN_UPDATE equals WM_USER. */
#define EN_SETFOCUS             0x0100
#define EN_KILLFOCUS            0x0200
#define EN_CHANGE               0x0300
#define EN_UPDATE               0x0400
#define EN_ERRSPACE             0x0500
#define EN_MAXTEXT              0x0501
#define EN_HSCROLL              0x0601
#define EN_VSCROLL              0x0602

/* Buttons */
#define BM_GETCHECK             (WM_USER+0)
#define BM_SETCHECK             (WM_USER+1)
#define BM_GETSTATE             (WM_USER+2)
#define BM_SETSTATE             (WM_USER+3)
#define BM_SETSTYLE             (WM_USER+4)

/* Zero is a real code here, so it cannot stand for "no notification". */
#define BN_CLICKED              0
#define BN_PAINT                1
#define BN_HILITE               2
#define BN_UNHILITE             3
#define BN_DISABLE              4
#define BN_DOUBLECLICKED        5

/* Static controls */
#define STM_SETICON             (WM_USER+0)
#define STM_GETICON             (WM_USER+1)

/* List boxes */
#define LB_ADDSTRING            (WM_USER+1)
#define LB_INSERTSTRING         (WM_USER+2)
#define LB_DELETESTRING         (WM_USER+3)
#define LB_RESETCONTENT         (WM_USER+5)
#define LB_SETSEL               (WM_USER+6)
#define LB_SETCURSEL            (WM_USER+7)
#define LB_GETSEL               (WM_USER+8)
#define LB_GETCURSEL            (WM_USER+9)
#define LB_GETTEXT              (WM_USER+10)
#define LB_GETTEXTLEN           (WM_USER+11)
#define LB_GETCOUNT             (WM_USER+12)

/* The brackets keep the minus sign with the number wherever the name is expanded. Held in a WORD,
   -2 reads as 0xFFFE. */
#define LBN_ERRSPACE            (-2)
#define LBN_SELCHANGE           1
#define LBN_DBLCLK              2
#define LBN_SELCANCEL           3
/* The same code means different things by control: 4 is focus gained for a list box, but
   CBN_KILLFOCUS, focus lost, for a combo box. */
#define LBN_SETFOCUS            4
#define LBN_KILLFOCUS           5

/* Combo boxes */
#define CB_GETEDITSEL           (WM_USER+0)
#define CB_LIMITTEXT            (WM_USER+1)
#define CB_SETEDITSEL           (WM_USER+2)
#define CB_ADDSTRING            (WM_USER+3)
#define CB_DELETESTRING         (WM_USER+4)
#define CB_GETCOUNT             (WM_USER+6)
#define CB_GETCURSEL            (WM_USER+7)
/* The offset jumps from +7 to +14, which makes this 0x040E. */
#define CB_SETCURSEL            (WM_USER+14)
#define CB_SHOWDROPDOWN         (WM_USER+15)

#define CBN_ERRSPACE            (-1)
#define CBN_SELCHANGE           1
#define CBN_DBLCLK              2
#define CBN_SETFOCUS            3
#define CBN_KILLFOCUS           4
#define CBN_EDITCHANGE          5
#define CBN_EDITUPDATE          6
#define CBN_DROPDOWN            7

/* Scroll bars */
#define SBM_SETPOS              (WM_USER+0)
#define SBM_GETPOS              (WM_USER+1)
#define SBM_SETRANGE            (WM_USER+2)
#define SBM_GETRANGE            (WM_USER+3)

#endif  /* _INC_SAMPLE_CONTROLS */
