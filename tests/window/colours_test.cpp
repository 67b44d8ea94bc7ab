// The window's colours: the classic ones (grey dialog, white field and list, a
// navy selection) where the desktop gives no palette of its own, the desktop's
// where it does; text readable on its background in both.
#include <QLineEdit>
#include <QListView>
#include <QStyleFactory>

#include <memory>

#include "window_fixture.h"

namespace {

const QColor navy(0x00, 0x00, 0x80);

// A dark desktop theme, as a GTK or KDE colour scheme gives it.
QPalette darkDesktop()
{
    QPalette dark(QColor(0x3c, 0x3c, 0x3c), QColor(0x2d, 0x2d, 0x2d));  // button, window
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
    return dark;
}

// Qt's own palette: what the application has when the desktop gives none.
QPalette qtFallback()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

double lightness(QRgb pixel) { return QColor(pixel).lightnessF(); }

class ColoursTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        before = QApplication::palette();
        style.reset(QStyleFactory::create(QStringLiteral("Windows")));
        write("windows.h", "#define WM_NULL 0x0000\n#define WM_SIZE 0x0005\n");
        answers = {IDNO};
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        QApplication::setPalette(before);
    }
    // Gives the application the desktop's palette and sets it up as the program
    // does, then opens the window and looks 5 up, so that the list and the field
    // each show a selection.
    void openUnder(const QPalette& desktop)
    {
        QApplication::setPalette(desktop);
        AfxConfigureApplication(*qApp);
        open();
        showAndActivate();
        window->MessageIDEdit()->SetWindowText("5");
        window->OnOK();
    }
    // The pixels the list and the field paint, and where their parts are.
    QImage listImage() const { return list()->viewport()->grab().toImage(); }
    QListView* list() const { return qobject_cast<QListView*>(control(104)); }
    QRect selectedRowRect() const { return list()->visualRect(list()->currentIndex()); }
    QColor listBackground() const
    {
        const QImage image = listImage();
        return image.pixelColor(image.width() - 3, image.height() - 3);  // below the two rows
    }
    QColor selectionBackground() const
    {
        const QRect row = selectedRowRect();
        return listImage().pixelColor(row.right() - 2, row.center().y());  // right of the number
    }
    // The darkest and lightest pixels of the selected row: its text and its ground.
    std::pair<double, double> selectedRowRange() const
    {
        const QImage image = listImage();
        const QRect row = selectedRowRect();
        double low = 1, high = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                low = std::min(low, lightness(image.pixel(x, y)));
                high = std::max(high, lightness(image.pixel(x, y)));
            }
        return {low, high};
    }
    QColor fieldBackground() const
    {
        const QImage image = control(102)->grab().toImage();
        return image.pixelColor(image.width() - 5, image.height() / 2);  // right of the text
    }
    QColor dialogBackground() const { return dialog()->grab().toImage().pixelColor(2, 2); }

    QPalette before;
    std::unique_ptr<QStyle> style;
};

}  // namespace

TEST_F(ColoursTest, WithoutColoursOfTheDesktopTheWindowIsClassic)
{
    openUnder(qtFallback());
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");
    EXPECT_EQ(fieldBackground(), QColor(Qt::white));
    EXPECT_EQ(listBackground(), QColor(Qt::white));
    EXPECT_EQ(selectionBackground(), navy);
    EXPECT_EQ(dialogBackground(), style->standardPalette().color(QPalette::Window));
    const auto [darkest, lightest] = selectedRowRange();
    EXPECT_GT(lightest, 0.9) << "white text on the navy row";
}

TEST_F(ColoursTest, ADarkDesktopPaletteIsTakenAndStaysReadable)
{
    const QPalette dark = darkDesktop();
    openUnder(dark);
    EXPECT_EQ(selectedRow(), "WM_SIZE\t0x0005");
    EXPECT_EQ(fieldBackground(), dark.color(QPalette::Base));
    EXPECT_EQ(listBackground(), dark.color(QPalette::Base));
    EXPECT_EQ(selectionBackground(), dark.color(QPalette::Highlight));
    EXPECT_EQ(dialogBackground(), dark.color(QPalette::Window));
    // The theme's dark text on its light-blue selection is kept: it reads well.
    const auto [darkest, lightest] = selectedRowRange();
    EXPECT_LT(darkest, 0.15);
    // The rows not selected: light text on the dark list.
    const QImage image = listImage();
    const QRect other = list()->visualRect(list()->model()->index(0, 0));
    double lightestOther = 0;
    for (int x = other.left(); x <= other.right(); ++x)
        lightestOther = std::max(lightestOther, lightness(image.pixel(x, other.center().y())));
    EXPECT_GT(lightestOther, 0.7);
}

TEST_F(ColoursTest, TextTooFaintOnItsBackgroundBecomesBlackOrWhite)
{
    struct Case {
        QPalette::ColorRole background, text;
        QColor ground, faint, expected;
    };
    const Case cases[] = {
        {QPalette::Base, QPalette::Text, QColor(0x20, 0x20, 0x20), QColor(0x40, 0x40, 0x40), Qt::white},
        {QPalette::Highlight, QPalette::HighlightedText, QColor(0xf0, 0xc0, 0x40), QColor(Qt::white), Qt::black},
        {QPalette::Window, QPalette::WindowText, QColor(0x30, 0x30, 0x30), QColor(0x10, 0x10, 0x10), Qt::white},
        {QPalette::Button, QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0), QColor(0xc0, 0xc0, 0xc0), Qt::black},
    };
    for (const Case& c : cases) {
        QPalette desktop = darkDesktop();
        desktop.setColor(c.background, c.ground);
        desktop.setColor(c.text, c.faint);
        const QPalette shown = AfxWindowPalette(desktop, *style);
        EXPECT_EQ(shown.color(QPalette::Active, c.text), c.expected) << c.text;
        EXPECT_EQ(shown.color(QPalette::Active, c.background), c.ground) << "the ground is the desktop's";
    }
    // Readable text is left as the desktop gave it.
    EXPECT_EQ(AfxWindowPalette(darkDesktop(), *style).color(QPalette::Text), darkDesktop().color(QPalette::Text));
}
