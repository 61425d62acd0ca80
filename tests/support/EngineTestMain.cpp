#include "tests/support/EngineTest.h"
#include <navorin/classlib/Application.h>

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    navorin::test::PrepareEngineProcess();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // WebLoadHTML waits for the blank page through this pump, as the demo does.
    classlib::SetProcessMessagesHook([] { navorin::test::ProcessPostedEvents(); });
    const int result = RUN_ALL_TESTS();
    classlib::SetProcessMessagesHook({});
    return result;
}
