#include "page_automation/LoadHtml.h"

#include <navorin/classlib/Application.h>
#include <navorin/classlib/Classes.h>
#include <navorin/classlib/OleError.h>
#include <navorin/classlib/StreamAdapter.h>
#include <navorin/com/ComObject.h>
#include <navorin/com/Stream.h>

#include "classlib/TextLines.h"
#include "page_automation/BrowserReads.h"

#include <cstdint>
#include <string>

namespace navorin::detail {

namespace {

using classlib::OleCheck;
using com::ComPtr;
using com::VARIANT;

// "30", "0.05": a duration in seconds, as a person reads it.
std::u16string SecondsText(std::chrono::steady_clock::duration d)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    std::string text = std::to_string(ms / 1000);
    if (const auto part = ms % 1000; part != 0) {
        std::string fraction = std::to_string(1000 + part).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return {text.begin(), text.end()};
}

}  // namespace

void LoadHtml(com::IWebBrowser2& control, const classlib::UnicodeString& html,
              std::chrono::steady_clock::duration blankPageLimit)
{
    // Handlers run while this waits, and one may destroy the control: the browser
    // object is held, so that what follows fails saying so instead of reading
    // freed memory.
    const ComPtr<com::IWebBrowser2> browser(&control);
    com::BSTR before;
    OleCheck(browser->get_LocationURL(&before));
    OleCheck(browser->Navigate(u"about:blank", VARIANT::Missing(), VARIANT::Missing(), VARIANT::Missing(),
                               VARIANT::Missing()));
    const auto deadline = std::chrono::steady_clock::now() + blankPageLimit;
    while (ReadReadyState(*browser) < com::READYSTATE_INTERACTIVE) {
        // Without a pump nothing can ever raise the state: waiting would hang.
        if (!classlib::HasProcessMessagesHook()) {
            throw classlib::Exception(u"Cannot wait for the blank page: no message pump is installed");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw classlib::Exception(u"Cannot load the HTML: the blank page was not ready within " +
                                      SecondsText(blankPageLimit) + u" s");
        }
        classlib::ProcessMessages();
    }
    if (!ReadDocument(*browser)) return;
    // A page navigated elsewhere meanwhile would take the text and lose it at its
    // next load. A blank page refused by a handler leaves the old page, which
    // takes the text as the blank one would.
    com::BSTR shown;
    OleCheck(browser->get_LocationURL(&shown));
    if (shown != u"about:blank" && shown != before) {
        throw classlib::Exception(u"Cannot load the HTML: another navigation replaced the blank page (" + shown + u")");
    }

    // The lines as a string list would cut and join them, encoded straight into the
    // stream: a long text is held once, not as lines, joined text and bytes.
    classlib::TMemoryStream stream;
    stream.SetSize(static_cast<std::int64_t>(classlib::SystemCodePageLinesSize(html)));
    classlib::WriteSystemCodePageLines(html, reinterpret_cast<char*>(stream.Data()));
    stream.SetPosition(0);
    // The adapter holds the stream by reference: the document must read all of it
    // inside Load, before the stream goes at the end of this call.
    const ComPtr<classlib::TStreamAdapter> adapter =
        com::MakeCom<classlib::TStreamAdapter>(stream, classlib::TStreamOwnership::soReference);
    const ComPtr<com::IPersistStreamInit> persist = Query<com::IPersistStreamInit>(ReadDocument(*browser));
    if (!persist) return;
    // A load that did not happen (the renderer gone or hung, the page replaced)
    // is an error, never a silent success.
    OleCheck(persist->Load(adapter.get()));
}

}  // namespace navorin::detail
