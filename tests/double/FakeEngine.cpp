#include "tests/double/FakeEngine.h"

namespace navorin::test {

FakeEngine::FakeEngine(com::ComPtr<FakeBrowser> browser, QWidget* viewParent)
    : browser_(std::move(browser)), view_(new QWidget(viewParent))
{
}

FakeEngine::~FakeEngine()
{
    // The fake outlives the engine when a test holds it; it must not call a sink
    // that is gone.
    browser_->SetSink(nullptr);
}

QWidget* FakeEngine::view() { return view_.data(); }

com::ComPtr<com::IWebBrowser2> FakeEngine::browser() { return com::ComPtr<com::IWebBrowser2>(browser_.get()); }

void FakeEngine::setEventSink(browser::EngineEvents* sink)
{
    sink_ = sink;
    browser_->SetSink(sink);
}

void FakeEngine::FireRendererTerminated()
{
    if (sink_) sink_->RendererTerminated();
}

std::optional<browser::DialogAnswer> FakeEngine::FirePageDialog(const browser::PageDialog& dialog)
{
    return sink_ ? sink_->PageDialogOpened(dialog) : std::nullopt;
}

}  // namespace navorin::test
