#include <gtest/gtest.h>

#include <QCoreApplication>

// The queue's held acts run on timers, so the cases need an event loop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
