#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/diagnostics.h"
#include "platform/dialog_widget.h"
#include "platform/list_box_view.h"
#include "platform/qt_bridge.h"
#include "platform/resources.h"
#include "platform/window_class.h"
#include "platform/wnd.h"

namespace {

// MulDiv's rounding, as dialog units have always been converted.
int scaled(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>(product >= 0 ? (product + denominator / 2) / denominator : (product - denominator / 2) / denominator);
}

struct DialogUnits {
    QSize base;
    QRect rect(int x, int y, int cx, int cy) const
    {
        return QRect(scaled(x, base.width(), 4), scaled(y, base.height(), 8), scaled(cx, base.width(), 4), scaled(cy, base.height(), 8));
    }
};

// "&Lookup" -> "Lookup", "&&" -> "&": the text a screen reader says.
QString withoutMnemonic(const QString& text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

Qt::Alignment horizontalAlignment(DWORD style)
{
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        return Qt::AlignHCenter;
    case SS_RIGHT:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// A button whose mnemonic acts when pressed. Qt's own buttons click 100 ms
// after the key (animateClick), so in a burst (Alt+D 1 0 Enter, or 5 Alt+L f)
// the keys after it were handled first: 10 read in hexadecimal, 5f looked up.
// Here the click comes at once, before the next key, and the button is shown
// pressed for those 100 ms afterwards, as the key's sign that it was taken.
// The focus stays where it is: Alt+D ticks Decimal while the digits typed next
// still go into the field, as Alt+L presses Lookup without moving there. Only
// an ambiguous mnemonic, which picks among controls, moves the focus (Qt's way).
template <class Button>
class PressedAtOnce : public Button {
public:
    using Button::Button;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Shortcut)
            return Button::event(e);
        const auto* shortcut = static_cast<QShortcutEvent*>(e);
        if (shortcut->isAmbiguous() || shortcut->key() != this->shortcut())
            return Button::event(e);
        if (!this->isEnabled())
            return true;
        const QPointer<QAbstractButton> alive(this);
        this->click();  // runs the command now; it may close the window, and this with it
        if (alive)
            showPress();
        return true;
    }

private:
    void showPress()
    {
        this->setDown(true);
        this->repaint();
        QTimer::singleShot(nPressShownMs, this, [this] {
            // A mouse press begun meanwhile owns the button's state now.
            if (QGuiApplication::mouseButtons() == Qt::NoButton)
                this->setDown(false);
        });
    }
    static constexpr int nPressShownMs = 100;
};

using DialogPushButton = PressedAtOnce<QPushButton>;
using DialogCheckBox = PressedAtOnce<QCheckBox>;

// A check box with its text at the left of the control and the box at the
// right edge, as the left-text style has it.
class LeftTextCheckBox : public DialogCheckBox {
public:
    using DialogCheckBox::DialogCheckBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
        QStyleOptionButton box = option;
        box.rect = QRect(width() - indicator.width(), (height() - indicator.height()) / 2, indicator.width(), indicator.height());
        painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
        QStyleOptionButton label = option;
        label.rect = QRect(0, 0, std::max(0, box.rect.left() - 2), height());
        painter.drawControl(QStyle::CE_CheckBoxLabel, label);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            const int textWidth = fontMetrics().horizontalAdvance(text().remove(QLatin1Char('&')));
            focus.rect = QRect(0, 0, std::min(textWidth + 3, label.rect.width()), height());
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The widget for one control of a template, or null for a kind this platform lacks.
QWidget* makeControl(const DialogControl& control, DialogWidget* dialog)
{
    const QString text = AfxToQString(control.text);
    switch (control.controlClass) {
    case ControlClass::Static: {
        auto* label = new QLabel(dialog);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setAlignment(horizontalAlignment(control.style) | Qt::AlignTop);
        return label;
    }
    case ControlClass::Edit: {
        auto* edit = new QLineEdit(dialog);
        edit->setFrame((control.style & WS_BORDER) != 0);
        edit->setReadOnly((control.style & ES_READONLY) != 0);
        edit->setAlignment(horizontalAlignment(control.style) | Qt::AlignVCenter);
        edit->setText(text);
        return edit;
    }
    case ControlClass::Button:
        switch (control.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: {
            auto* button = new DialogPushButton(text, dialog);
            // Enter presses the push button that holds the focus, else the default one.
            button->setAutoDefault(true);
            button->setDefault((control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            QObject::connect(button, &QAbstractButton::clicked, dialog,
                             [dialog, button, id = control.id] { dialog->sendCommand(id, BN_CLICKED, button); });
            return button;
        }
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: {
            auto* check = (control.style & BS_LEFTTEXT) ? new LeftTextCheckBox(text, dialog) : new DialogCheckBox(text, dialog);
            QObject::connect(check, &QAbstractButton::clicked, dialog,
                             [dialog, check, id = control.id] { dialog->sendCommand(id, BN_CLICKED, check); });
            return check;
        }
        default:
            return nullptr;
        }
    case ControlClass::ListBox: {
        auto* list = new ListBoxView(control.style, dialog);
        list->notify = [dialog, list, id = control.id](WORD code) { dialog->sendCommand(id, code, list); };
        return list;
    }
    }
    return nullptr;
}

std::unique_ptr<CWnd> makeWrapper(const DialogControl& control)
{
    switch (control.controlClass) {
    case ControlClass::Static:
        return std::make_unique<CStatic>();
    case ControlClass::Edit:
        return std::make_unique<CEdit>();
    case ControlClass::Button:
        return std::make_unique<CButton>();
    case ControlClass::ListBox:
        return std::make_unique<CListBox>();
    }
    return std::make_unique<CWnd>();
}

bool takesFocus(const DialogControl& control)
{
    return control.controlClass != ControlClass::Static && (control.style & WS_VISIBLE) && !(control.style & WS_DISABLED);
}

Qt::WindowFlags windowFlags(DWORD style, bool child)
{
    if (child)
        return Qt::Widget;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

CDialog::CDialog() = default;

CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { ShowWindow(SW_HIDE); }

void CDialog::OnCancel() { ShowWindow(SW_HIDE); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return DefDlgProc(m_hWnd, message, wParam, lParam); }

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    if (m_hWnd || QApplication::instance() == nullptr)
        return FALSE;
    const DialogTemplate* found = nullptr;
    try {
        const ResourceScript& script = AfxResourceScript();
        const auto it = script.dialogs.find(static_cast<int>(nIDTemplate));
        if (it != script.dialogs.end())
            found = &it->second;
    } catch (const ResourceScriptError& error) {
        TRACE("Dialog %u: the resource script cannot be read: %s", nIDTemplate, error.what());
        return FALSE;
    }
    if (found == nullptr) {
        TRACE("Dialog %u: no such dialog template", nIDTemplate);
        return FALSE;
    }
    const DialogTemplate& tmpl = *found;
    WNDCLASS windowClass;
    if (!tmpl.className.empty() && !GetClassInfo(nullptr, tmpl.className.c_str(), &windowClass)) {
        TRACE("Dialog %u: window class %s is not registered", nIDTemplate, tmpl.className.c_str());
        return FALSE;
    }
    for (const DialogControl& control : tmpl.controls) {
        if (control.controlClass == ControlClass::Button && (control.style & BS_TYPEMASK) > BS_AUTOCHECKBOX) {
            TRACE("Dialog %u: control %d is a kind of button this platform lacks", nIDTemplate, control.id);
            return FALSE;
        }
    }

    QWidget* parent = pParentWnd && pParentWnd->m_hWnd ? widgetOf(pParentWnd->m_hWnd) : nullptr;
    const bool child = (tmpl.style & WS_CHILD) != 0 && parent != nullptr;
    auto* dialog = new DialogWidget(this, parent, windowFlags(tmpl.style, child));
    Attach(handleOf(dialog));
    dialog->setWindowTitle(AfxToQString(tmpl.caption));
    if (tmpl.pointSize > 0) {
        QFont font(AfxToQString(tmpl.faceName));
        font.setPointSize(tmpl.pointSize);
        dialog->setFont(font);
    }
    if (!tmpl.className.empty() && windowClass.hIcon)
        dialog->setWindowIcon(AfxQIcon(windowClass.hIcon));

    const DialogUnits units{AfxDialogBaseUnits(dialog->font())};
    const QRect frame = units.rect(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    // The template gives the client area; the frame is the window manager's.
    if (tmpl.style & WS_THICKFRAME)
        dialog->resize(frame.size());
    else
        dialog->setFixedSize(frame.size());
    dialog->move(frame.topLeft());

    std::vector<QWidget*> widgets;
    for (const DialogControl& control : tmpl.controls) {
        QWidget* widget = makeControl(control, dialog);
        widget->setProperty("afxControlId", control.id);
        QRect geometry = units.rect(control.x, control.y, control.cx, control.cy);
        if (auto* list = qobject_cast<ListBoxView*>(widget); list && !(control.style & LBS_NOINTEGRALHEIGHT)) {
            // A list shows whole rows only: its height shrinks to a multiple of the row.
            const int frames = 2 * list->frameWidth();
            const int row = list->fontMetrics().height();
            geometry.setHeight(frames + std::max(1, (geometry.height() - frames) / row) * row);
        }
        widget->setGeometry(geometry);
        if (control.controlClass == ControlClass::Static)
            widget->setFocusPolicy(Qt::NoFocus);
        else
            widget->setFocusPolicy((control.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        widget->setEnabled(!(control.style & WS_DISABLED));
        widget->setVisible((control.style & WS_VISIBLE) != 0);
        widgets.push_back(widget);
        std::unique_ptr<CWnd> wrapper = makeWrapper(control);
        wrapper->Attach(handleOf(widget));
        m_controls.push_back(std::move(wrapper));
    }

    // Tab goes through the tab stops in template order; a label's mnemonic moves
    // to the control after it, which the label also names for a screen reader.
    QWidget* previous = nullptr;
    QWidget* firstTabStop = nullptr;
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const DialogControl& control = tmpl.controls[i];
        QWidget* widget = widgets[i];
        if (control.controlClass == ControlClass::Static) {
            auto* label = static_cast<QLabel*>(widget);
            QWidget* buddy = nullptr;
            for (std::size_t j = i + 1; j < tmpl.controls.size() && buddy == nullptr; ++j)
                if (takesFocus(tmpl.controls[j]))
                    buddy = widgets[j];
            const QString text = label->text();
            if (buddy && !(control.style & SS_NOPREFIX) && text.contains(QLatin1Char('&'))) {
                label->setTextFormat(Qt::PlainText);
                label->setBuddy(buddy);
                buddy->setAccessibleName(withoutMnemonic(text));
            } else if (!(control.style & SS_NOPREFIX)) {
                label->setText(withoutMnemonic(text));
            }
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setAccessibleName(withoutMnemonic(button->text()));
        if (!(control.style & WS_TABSTOP) || !takesFocus(control))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        else
            firstTabStop = widget;
        previous = widget;
    }
    dialog->setAccessibleName(dialog->windowTitle());

    const BOOL focusFirst = OnInitDialog();
    if (!m_hWnd)
        return FALSE;  // destroyed during its own start-up
    if (focusFirst && firstTabStop)
        firstTabStop->setFocus(Qt::TabFocusReason);
    if (tmpl.style & WS_VISIBLE)
        dialog->show();
    return TRUE;
}
