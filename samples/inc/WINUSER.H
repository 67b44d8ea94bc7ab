/* WINUSER.H -- a small sample of the 32-bit user header, written for
 * MSGSCOUT's examples: messages that Windows 95 and NT added, and those of
 * the edit and list box controls under their 32-bit numbers. Named in capitals
 * as if copied from a DOS disk; the include search finds it all the same. */
#ifndef _WINUSER_
#define _WINUSER_

#define WM_NOTIFY               0x004E
#define WM_CONTEXTMENU          0x007B
#define WM_MOUSEWHEEL           0x020A
#define WM_MOUSELAST            0x020A
#define WM_SIZING               0x0214
#define WM_MOVING               0x0216

/* Edit control messages */
#define EM_GETSEL               0x00B0
#define EM_SETSEL               0x00B1
#define EM_GETRECT              0x00B2
#define EM_LIMITTEXT            0x00C5

/* List box messages, and a return value that is no message */
#define LB_ADDSTRING            0x0180
#define LB_INSERTSTRING         0x0181
#define LB_DELETESTRING         0x0182
#define LB_ERR                  (-1)

#endif  /* _WINUSER_ */
