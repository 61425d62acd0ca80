/*
 * Runs the window tests inside one DemoApplication, whose callback stores each error box in
 * RecordedBoxes for the tests to read.
 */
#include "tests/window_on_double/WindowFixture.h"

#include <gtest/gtest.h>

namespace navorin::test {

std::vector<RecordedBox>& RecordedBoxes()
{
    static std::vector<RecordedBox> boxes;
    return boxes;
}

}  // namespace navorin::test

int main(int argc, char** argv)
{
    // Must come before the application is built, since Qt picks its platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    demo::DemoApplication app(argc, argv, [](QWidget* parent, const QString& caption, const QString& text) {
        navorin::test::RecordedBoxes().push_back({caption, text, parent});
    });
    return RUN_ALL_TESTS();
}
