#include "tests/browser_on_engine/TwoControls.h"

#include <string>

namespace navorin::test {
namespace {

// A page with a text of its own and a form whose submit leads to the result page.
std::string FormPage(const std::string& text, const std::string& extra = {})
{
    return "<html><body" + extra + "><p>" + text +
           "</p><form action=\"/result.html\"><input name=\"q\" value=\"old\"></form></body></html>";
}

}  // namespace

TwoControls::TwoControls()
{
    otherWindow_->resize(800, 600);
    auto backend = std::make_unique<browser::WebEngineBackend>(otherWindow_.get());
    otherBackend_ = backend.get();
    other_ = new browser::BrowserControl(std::move(backend), otherWindow_.get());
    other_->resize(800, 600);
    otherWindow_->show();
    server().addPage("/start.html", FormPage("start"));
    server().addPage("/other.html", FormPage("other"));
    server().addPage("/target.html", FormPage("target"));
    server().addPage("/result.html", "<html><body><p>result</p></body></html>");
    server().addStatusPage("/missing.html", 404, FormPage("missing"));
    server().addPage("/dialog.html", FormPage("dialog", " onload=\"setTimeout(() => alert('hi'), 0)\""));
    // Held long enough that a BeforeNavigate2 handler still sees the page it leaves.
    server().addDelayedPage("/late.html", FormPage("target"), 1000ms);
    server().addSlowPage("/slow.html", FormPage("slow").substr(0, FormPage("slow").size() - 14), 1200ms);
}

TwoControls::~TwoControls() { otherWindow_.reset(); }

bool TwoControls::IsTop(browser::BrowserControl& c, com::IDispatch* pDisp)
{
    return pDisp == static_cast<com::IDispatch*>(c.DefaultInterface());
}

bool TwoControls::Names(const com::VARIANT* url, const char* part)
{
    return url && url->vt == com::VT_BSTR && Utf8(url->bstrVal).find(part) != std::string::npos;
}

}  // namespace navorin::test
