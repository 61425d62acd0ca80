#include "browser/webengine/WebEngineProcess.h"
#include "classlib/Application.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    browser::PrepareWebEngineProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // WebLoadHTML waits for the blank page through this pump, as the demo does.
    classlib::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    const int result = RUN_ALL_TESTS();
    classlib::SetProcessMessagesHook({});
    return result;
}
