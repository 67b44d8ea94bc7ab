// Private to the platform and its tests: how handles stand for Qt widgets.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "platform/win_types.h"

class QApplication;
class QPalette;
class QStyle;

inline QWidget* widgetOf(HWND hWnd) { return reinterpret_cast<QWidget*>(hWnd); }
inline HWND handleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

// The look of a classic dialog (Windows style: button face behind the dialog and
// its labels, window colour in the edit field and list) in the desktop's colours,
// and a quit that only the quit message brings. AfxWinMain calls it; so do
// tests' main().
void AfxConfigureApplication(QApplication& app);

// The colours the window paints with, from those the desktop gives: the style's
// classic palette with a navy selection when the desktop gives none of its own,
// else the desktop's; in both, text in the field, the list, the selection and
// the labels kept readable on its background.
QPalette AfxWindowPalette(const QPalette& desktop, const QStyle& style);

// The picture of an icon handle; null for a null handle.
QIcon AfxQIcon(HICON hIcon);

// Average character width and height of a font, as dialog units count them.
QSize AfxDialogBaseUnits(const QFont& font);

// The program's text is bytes, one character each, as on the 8-bit system it was
// written for; the window system's is Unicode. Characters beyond 0xFF become '?'.
inline QString AfxToQString(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string AfxFromQString(const QString& text) { return text.toLatin1().toStdString(); }
