#include "app/Application.h"
#include "browser/webengine/WebEngineProcess.h"

#include <gtest/gtest.h>

// The program's own application object, so that exceptions take the program's
// road to the error box; a box that did show would be a failure, so it is logged.
int main(int argc, char** argv)
{
    browser::PrepareWebEngineProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    demo::DemoApplication app(argc, argv, [](QWidget*, const QString& caption, const QString& text) {
        ADD_FAILURE() << "error box: " << caption.toStdString() << ": " << text.toStdString();
    });
    return RUN_ALL_TESTS();
}
