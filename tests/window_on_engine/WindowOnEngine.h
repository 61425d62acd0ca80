#pragma once

// The demo window over the real engine, its start page served by the local test
// server. The error boxes that the window shows are recorded; a test that expects
// none need not say so (the fixture fails on any it did not take).

#include "app/Application.h"
#include "app/PanelWidget.h"
#include "app/Unit1.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestServer.h"
#include <navorin/classlib/Application.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace navorin::test {

using namespace std::chrono_literals;

// The texts of the error boxes shown so far.
std::vector<QString>& ErrorBoxes();

class WindowOnEngine : public ::testing::Test {
protected:
    void SetUp() override { ErrorBoxes().clear(); }

    // The window over a fresh engine, its start page at path.
    void createWindow(const std::string& startPath = "/")
    {
        auto engine = std::make_unique<browser::WebEngineBackend>(nullptr);
        backend = engine.get();
        previousHook = classlib::SetProcessMessagesHook([] { demo::processMessagesOnce(); });
        window = std::make_unique<demo::TForm1>(
            std::move(engine), [this](const QString& address) { opened.push_back(address); },
            U16(server.url(startPath)));
    }

    void TearDown() override
    {
        window.reset();
        classlib::SetProcessMessagesHook(std::move(previousHook));
        Pump(50ms);
        for (const QString& text : ErrorBoxes()) ADD_FAILURE() << "error box: " << text.toStdString();
        ErrorBoxes().clear();
    }

    // Takes the error boxes shown so far.
    std::vector<QString> takeErrorBoxes() { return std::exchange(ErrorBoxes(), {}); }

    // Leaves the window's picture where the run's artifacts go.
    void saveArtifact(const QImage& image, const QString& name)
    {
        const QString dir = QStringLiteral(NAVORIN_E2E_ARTIFACT_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(image.save(dir + QLatin1Char('/') + name)) << "cannot write " << name.toStdString();
    }

    TestServer server;
    browser::WebEngineBackend* backend = nullptr;
    classlib::ProcessMessagesHook previousHook;
    std::vector<QString> opened;
    std::unique_ptr<demo::TForm1> window;
};

}  // namespace navorin::test
