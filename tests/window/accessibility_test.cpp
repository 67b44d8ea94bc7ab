// What a screen reader gets: each control's role and name, and each row whole.
#include <QAccessible>
#include <QAccessibleInterface>

#include "window_fixture.h"

namespace {

// The header is written before the window opens, because the rows checked below come from its one
// definition.
class AccessibilityTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        write("windows.h", "#define WM_SIZE 0x0005\n");
        open();
        showAndActivate();
    }
    // Qt keeps ownership of the interface it returns, so the tests never delete it. The result can
    // be null, which is why the role test asserts on it first.
    static QAccessibleInterface* of(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
};

}  // namespace

TEST_F(AccessibilityTest, EachControlHasItsRoleAndName)
{
    struct Case {
        int id;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {101, QAccessible::StaticText, "Message ID:"},
        {102, QAccessible::EditableText, "Message ID:"},  // named by its label
        {103, QAccessible::CheckBox, "Decimal"},
        {1, QAccessible::Button, "Lookup"},
        {2, QAccessible::Button, "Cancel"},
        {110, QAccessible::StaticText, "Message Text:"},
        {104, QAccessible::List, "Message Text:"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* iface = of(control(c.id));
        ASSERT_NE(iface, nullptr) << c.id;
        EXPECT_EQ(iface->role(), c.role) << c.id;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(c.name)) << c.id;
    }
    EXPECT_EQ(of(dialog())->text(QAccessible::Name), QStringLiteral("Msg_Scout"));
}

TEST_F(AccessibilityTest, EachRowReadsWhole)
{
    // One definition gives two children: the "Message Not Found!" row comes first, and WM_SIZE
    // follows at index 1. The tab between name and number is part of the text that is read out.
    QAccessibleInterface* list = of(control(104));
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Message Not Found!"));
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("WM_SIZE\t0x0005"));
}

TEST_F(AccessibilityTest, TheCheckBoxTellsItsState)
{
    QAccessibleInterface* check = of(control(103));
    EXPECT_FALSE(check->state().checked);
    // The box is ticked through the window's own wrapper, not by a click. Calling state() again on
    // the same interface must then show the change.
    window->DecimalCheck()->SetCheck(1);
    EXPECT_TRUE(check->state().checked);
}
