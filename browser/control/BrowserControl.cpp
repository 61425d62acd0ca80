#include <navorin/control/BrowserControl.h>

#include <QVBoxLayout>

#include <cstdio>

namespace browser {

BrowserControl::BrowserControl(std::unique_ptr<BrowserEngine> engine, QWidget* parent)
    : QWidget(parent), engine_(std::move(engine)), browser_(engine_->browser())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QWidget* view = engine_->view()) layout->addWidget(view);
    setFocusProxy(engine_->view());
    engine_->setEventSink(this);
}

BrowserControl::~BrowserControl()
{
    // Events must not reach a half-destroyed control.
    engine_->setEventSink(nullptr);
    OnBeforeNavigate2 = nullptr;
    OnNavigateComplete2 = nullptr;
    OnDocumentComplete = nullptr;
    OnNavigateError = nullptr;
    OnRendererTerminated = nullptr;
    OnPageDialog = nullptr;
}

namespace {

void Report(const BrowserControl& control)
{
    if (control.OnHandlerException) {
        control.OnHandlerException(std::current_exception());
    } else {
        std::fputs("browser control: an event handler raised an exception\n", stderr);
    }
}

template <typename F, typename... Args>
void Deliver(const BrowserControl& control, const F& handler, Args&&... args)
{
    if (!handler) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        Report(control);
    }
}

}  // namespace

void BrowserControl::BeforeNavigate2(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                                     com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                                     com::VARIANT_BOOL* Cancel)
{
    Deliver(*this, OnBeforeNavigate2, this, pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel);
}

void BrowserControl::NavigateComplete2(com::IDispatch* pDisp, com::VARIANT* URL)
{
    Deliver(*this, OnNavigateComplete2, this, pDisp, URL);
}

void BrowserControl::DocumentComplete(com::IDispatch* pDisp, com::VARIANT* URL)
{
    Deliver(*this, OnDocumentComplete, this, pDisp, URL);
}

void BrowserControl::NavigateError(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* TargetFrameName,
                                   com::VARIANT* StatusCode, com::VARIANT_BOOL* Cancel)
{
    Deliver(*this, OnNavigateError, this, pDisp, URL, TargetFrameName, StatusCode, Cancel);
}

void BrowserControl::RendererTerminated() { Deliver(*this, OnRendererTerminated, this); }

std::optional<DialogAnswer> BrowserControl::PageDialogOpened(const PageDialog& dialog)
{
    if (!OnPageDialog) return std::nullopt;
    try {
        return OnPageDialog(this, dialog);
    } catch (...) {
        // A handler that failed has answered nothing; the policy decides.
        Report(*this);
        return std::nullopt;
    }
}

}  // namespace browser
