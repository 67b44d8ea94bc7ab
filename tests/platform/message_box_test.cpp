// The real boxes, answered as a person would: by clicking or by keys.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform_fixture.h"

namespace {

// An empty template, numbered 1 for Create in SetUp; the tests need only a window to own the
// boxes.
const char* const boxScript = R"(
1 DIALOG 0, 0, 100, 50
BEGIN
END
)";

// Filled while the box is open and checked after MessageBox has returned. The button texts are
// appended, so a test that counts them needs a fresh SeenBox for each box.
struct SeenBox {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    bool windowModal = false;
    bool ownedByTheDialog = false;
    Qt::WindowFlags flags;
    int width = 0;
};

// Waits for the box to come up, notes what it shows, then acts on it.
void whenTheBoxShows(QWidget* dialog, SeenBox& seen, std::function<void(QMessageBox*)> act)
{
    // Must be armed before MessageBox, which blocks until the box is answered; the timer then
    // fires from the event loop that the box itself runs. The dialog owns the timer, so one whose
    // box never came goes with the window.
    auto* timer = new QTimer(dialog);
    timer->setInterval(10);
    // seen is held by reference and must outlive the wait; the action and the pointers are copied,
    // as this function returns before the box exists.
    QObject::connect(timer, &QTimer::timeout, dialog, [=, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        // Stopped before the action, so one call answers one box; deleted later because this code
        // runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.windowModal = box->windowModality() == Qt::WindowModal;
        seen.ownedByTheDialog = box->parentWidget() == dialog;
        seen.flags = box->windowFlags();
        seen.width = box->width();
        // Comes last, since the action closes the box and nothing may be read from it afterwards.
        act(box);
    });
    timer->start();
}

// Not derived from PlatformTest, whose handler records the request and returns a preset answer;
// here a real QMessageBox has to appear.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxSetResourceScript(boxScript);
        // Fatal on failure, which keeps the test body from running without a window.
        ASSERT_TRUE(dialog.Create(1));
    }
    void TearDown() override { AfxSetResourceScript(""); }
    QWidget* window() { return widgetOf(dialog.m_hWnd); }

    CDialog dialog;
};

}  // namespace

TEST_F(MessageBoxTest, QuestionHasYesAsDefaultAndEnterAnswersYes)
{
    SeenBox seen;
    // The key goes to the box, not to a button, so the answer shows which button is the default.
    whenTheBoxShows(window(), seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    const int answer = dialog.MessageBox("Cannot find file MSGSCOUT.JNK.\n Should I create it?", "MsgScout", MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(seen.text, QStringLiteral("Cannot find file MSGSCOUT.JNK.\n Should I create it?"));
    EXPECT_EQ(seen.title, QStringLiteral("MsgScout"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons.size(), 2);
    EXPECT_EQ(seen.defaultButton, QStringLiteral("&Yes"));
    EXPECT_TRUE(seen.windowModal);
    EXPECT_TRUE(seen.ownedByTheDialog);
}

TEST_F(MessageBoxTest, QuestionAnsweredNoByClickOrByEsc)
{
    SeenBox seen;
    whenTheBoxShows(window(), seen, [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(dialog.MessageBox("?", "MsgScout", MB_YESNO | MB_ICONQUESTION), IDNO);
    // There is no Cancel button here, so Esc has to come back as No.
    whenTheBoxShows(window(), seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(dialog.MessageBox("?", "MsgScout", MB_YESNO | MB_ICONQUESTION), IDNO);
    // N alone, without Alt, must choose No as well.
    whenTheBoxShows(window(), seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_N); });
    EXPECT_EQ(dialog.MessageBox("?", "MsgScout", MB_YESNO | MB_ICONQUESTION), IDNO);
}

TEST_F(MessageBoxTest, WarningHasOneOkButtonAndAnExclamationMark)
{
    SeenBox seen;
    whenTheBoxShows(window(), seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(dialog.MessageBox("Invalid Message Id.", "Msg Scout", 0x30), IDOK);
    EXPECT_EQ(seen.text, QStringLiteral("Invalid Message Id."));
    EXPECT_EQ(seen.title, QStringLiteral("Msg Scout"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons.size(), 1);
}

// Marked as a dialog, so a window manager adds no minimise or maximise button;
// and wide enough for its caption beside the icon and three buttons that some
// window managers (openbox) draw all the same: "Msg Scout", not "Msg... out".
TEST_F(MessageBoxTest, BoxIsADialogWithRoomForItsCaption)
{
    for (const char* caption : {"Msg Scout", "MsgScout"}) {
        SCOPED_TRACE(caption);
        SeenBox seen;
        whenTheBoxShows(window(), seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        dialog.MessageBox("Cannot Find File.", caption, 0x30);
        // A box modal to its window is a sheet, which X11 marks as a dialog too.
        const Qt::WindowFlags type = seen.flags & Qt::WindowType_Mask;
        // The masked type is compared whole because Qt's window types share bits: Window is 1,
        // Dialog 3 and Sheet 5, so a bit test would accept a plain window.
        EXPECT_TRUE(type == Qt::Dialog || type == Qt::Sheet) << type;
        EXPECT_FALSE(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(seen.flags & Qt::WindowCloseButtonHint);
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        // The allowance grows with the title font: at a height of 15 pixels the box must be 120
        // wider than its caption.
        EXPECT_GE(seen.width, title.horizontalAdvance(QString::fromLatin1(caption)) + 8 * title.height());
    }
}

TEST_F(MessageBoxTest, DefaultButtonFollowsTheStyle)
{
    SeenBox seen;
    whenTheBoxShows(window(), seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    // Return now gives No, where the same buttons without MB_DEFBUTTON2 gave Yes.
    EXPECT_EQ(dialog.MessageBox("?", nullptr, MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(seen.title, QStringLiteral("Error"));  // no caption given
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}
