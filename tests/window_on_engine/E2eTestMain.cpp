#include "app/Application.h"
#include "tests/support/EngineTest.h"
#include "tests/window_on_engine/WindowOnEngine.h"

#include <gtest/gtest.h>

namespace navorin::test {

std::vector<QString>& ErrorBoxes()
{
    static std::vector<QString> boxes;
    return boxes;
}

}  // namespace navorin::test

// The program's own application object, so that exceptions take the program's
// road to the error box; the box records its text instead of waiting for a click.
int main(int argc, char** argv)
{
    navorin::test::PrepareEngineProcess();
    ::testing::InitGoogleTest(&argc, argv);
    demo::DemoApplication app(
        argc, argv, [](QWidget*, const QString&, const QString& text) { navorin::test::ErrorBoxes().push_back(text); });
    return RUN_ALL_TESTS();
}
