#include <gtest/gtest.h>

#include <QCoreApplication>

// The libcups service waits in a nested event loop, which needs an application.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
