// main() of the GUI test programs: one QApplication for the whole program, on
// Qt's offscreen platform unless another is asked for.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt_bridge.h"

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxConfigureApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
