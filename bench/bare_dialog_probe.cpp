// The yardstick of the window's start-up: a plain Qt program showing a QDialog
// with the seven controls of the lookup template at their places, in the
// program's style and font, closed right after its first paint, as
// startup_probe closes the program's own window. What any Qt window of this
// template costs from exec to the screen.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "bench/close_after_first_paint.h"
#include "platform/qt_bridge.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AfxConfigureApplication(app);
    app.installEventFilter(new CloseAfterFirstPaint(&app, true));

    QDialog dialog;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    dialog.setFont(font);
    const QSize base = AfxDialogBaseUnits(font);
    auto rect = [&](int x, int y, int cx, int cy) {
        return QRect(x * base.width() / 4, y * base.height() / 8, cx * base.width() / 4, cy * base.height() / 8);
    };
    dialog.setFixedSize(rect(0, 0, 174, 133).size());
    dialog.move(rect(11, 22, 0, 0).topLeft());
    dialog.setWindowTitle(QStringLiteral("Msg_Scout"));
    (new QLabel(QStringLiteral("Message &ID:"), &dialog))->setGeometry(rect(3, 20, 48, 8));
    (new QLineEdit(&dialog))->setGeometry(rect(54, 18, 57, 12));
    (new QCheckBox(QStringLiteral("&Decimal"), &dialog))->setGeometry(rect(2, 33, 60, 10));
    (new QPushButton(QStringLiteral("&Lookup"), &dialog))->setGeometry(rect(127, 18, 40, 14));
    (new QPushButton(QStringLiteral("&Cancel"), &dialog))->setGeometry(rect(127, 41, 40, 14));
    (new QLabel(QStringLiteral("Message &Text:"), &dialog))->setGeometry(rect(3, 47, 92, 8));
    (new QListWidget(&dialog))->setGeometry(rect(2, 60, 169, 69));
    dialog.show();
    return QApplication::exec();
}
