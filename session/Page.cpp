/*
 * Drives one browser page through blocking calls that take and return UTF-8, while the automation
 * object and the browser control behind them work in UTF-16. Form, link and content calls go
 * straight to the TNavorin; navigations go through the control, and ResultOf turns their outcome
 * into a WaitResult. Submits and clicks are passed as actions to waitForNavigation, so the control
 * runs them within its wait. Waits for an element or a text look repeatedly through
 * PagePrivate::waitUntil instead. The page keeps only references to the control and the TNavorin,
 * so both must outlive it.
 */
#include <navorin/session/Page.h>

#include "browser/control/NestedWait.h"
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>
#include <navorin/com/Bstr.h>
#include <navorin/control/BrowserControl.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/page_automation/Navorin.h>

#include <QDeadlineTimer>
#include <QString>

#include <optional>

namespace navorin {

using classlib::Utf16ToUtf8;
using classlib::Utf8ToUtf16;

namespace {

// How often a wait for an element or a text looks again: the page changes itself
// with no event the control could tell, so the wait looks, one round trip a time.
constexpr std::chrono::milliseconds kLookAgain{50};

// The strings are copies, so a result stays valid when a later call clears or refills the
// TNavorin's own list.
std::vector<std::string> Items(classlib::TStrings& list)
{
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) items.push_back(Utf16ToUtf8(list[i]));
    return items;
}

// Both kinds of cancelling fold into one status, so a caller cannot tell from it whether the
// request had already gone out. The switch has no default, which lets the compiler warn when an
// enumerator is added; the return after it covers a value outside the list.
WaitStatus StatusOf(browser::DocumentWait wait)
{
    switch (wait) {
    case browser::DocumentWait::Complete: return WaitStatus::Done;
    case browser::DocumentWait::Failed: return WaitStatus::Failed;
    case browser::DocumentWait::Cancelled:
    case browser::DocumentWait::CancelledAfterRequest: return WaitStatus::Cancelled;
    case browser::DocumentWait::RendererEnded: return WaitStatus::RendererEnded;
    case browser::DocumentWait::TimedOut: return WaitStatus::TimedOut;
    case browser::DocumentWait::Destroyed: return WaitStatus::Destroyed;
    case browser::DocumentWait::NotStarted: return WaitStatus::NoNavigation;
    }
    return WaitStatus::Failed;
}

WaitResult ResultOf(const browser::DocumentWaitResult& wait)
{
    return WaitResult(StatusOf(wait.outcome), Utf16ToUtf8(wait.url), wait.statusCode, Utf16ToUtf8(wait.message()));
}

std::string Seconds(std::chrono::milliseconds time)
{
    // QString::number gives up to six significant digits and no trailing zeros: 30000 ms becomes
    // "30" and 1500 ms becomes "1.5".
    return QString::number(std::chrono::duration<double>(time).count()).toStdString();
}

// What one look found: the thing, not yet, or a failure that looking again cannot mend.
enum class Look { Found, NotYet, Failed };

}  // namespace

class PagePrivate {
public:
    // Page's constructor fills these two by position, so their order matters and the class has to
    // stay an aggregate.
    browser::BrowserControl& control;
    TNavorin& navorin;
    // Page's constructor replaces this default with the control's call timeout.
    std::chrono::milliseconds timeout{30000};
    std::chrono::milliseconds navigationStart{1000};

    // Looks until look() finds what it looks for, fails for good, or timeout passes.
    // A look that fails with a status looking again may mend (the document was
    // replaced under it, or has no body yet) is taken for "not yet", and its
    // reason is kept for the sentence at the deadline.
    // found and missing are the sentences for either end, without their full stop.
    WaitResult waitUntil(const std::function<Look(std::string& why)>& look, const std::string& found,
                         const std::string& missing)
    {
        const QDeadlineTimer deadline(timeout);
        std::string why;
        for (;;) {
            // Without this, the reason of an earlier failed look would be quoted at the deadline
            // even though the last look ran well and simply found nothing.
            why.clear();
            const Look seen = look(why);
            // The look comes before the check of the deadline, so even a timeout of zero gets one
            // look.
            if (seen == Look::Found) return WaitResult(WaitStatus::Done, currentUrl(), 0, found + ".");
            if (seen == Look::Failed) return WaitResult(WaitStatus::Failed, currentUrl(), 0, why);
            const auto left = std::chrono::milliseconds(deadline.remainingTime());
            if (deadline.hasExpired()) {
                // The URL is read once, so the sentence and the result name the same page. A
                // timeout of 30000 ms gives: No element matched "#go" within 30 s on, then the
                // URL.
                const std::string url = currentUrl();
                std::string message = missing;
                message.append(" within ").append(Seconds(timeout)).append(" s on ").append(url);
                if (!why.empty()) message.append(" (the last look: ").append(why).append(")");
                return WaitResult(WaitStatus::TimedOut, url, 0, message.append("."));
            }
            // The pause is cut to the time left: with 120 ms left it is 50 ms, with 20 ms left it
            // is 20 ms, so the last look comes near the deadline and not up to 50 ms after it.
            browser::NestedWait pause(std::min(left, kLookAgain));
            // A refused pause has to end the wait, or the loop would go on looking without resting
            // in between.
            if (pause.run() == browser::NestedWait::End::TooDeep) {
                return WaitResult(WaitStatus::Failed, currentUrl(), 0,
                                  missing + ": the wait was refused, as too many waits run inside one another.");
            }
        }
    }

    std::string currentUrl() const
    {
        com::BSTR url;
        // A failed call gives an empty string and no exception, so waitUntil can still return its
        // result when the address cannot be read.
        if (com::Failed(control.DefaultInterface()->get_LocationURL(&url))) return {};
        return Utf16ToUtf8(url);
    }
};

Page::Page(browser::BrowserControl& control, TNavorin& navorin)
    : d_(std::make_unique<PagePrivate>(PagePrivate{control, navorin}))
{
    d_->timeout = control.callTimeout();
}

// Defaulted here, where PagePrivate is complete, because unique_ptr needs the whole type to delete
// it.
Page::~Page() = default;

WaitResult Page::open(std::string_view address)
{
    return ResultOf(d_->control.NavigateAndWait(Utf8ToUtf16(address), d_->timeout));
}

std::string Page::url() const { return d_->currentUrl(); }

std::vector<std::string> Page::forms()
{
    // The names are collected in a list that belongs to the TNavorin and outlives the call.
    // Emptying it first keeps names from an earlier page out of the result, but it also discards
    // what a user of navorin() had in it.
    d_->navorin.Forms().Clear();
    d_->navorin.WebFormNames();
    return Items(d_->navorin.Forms());
}

std::vector<std::string> Page::fields(std::string_view form)
{
    // Fields() is one list shared by all forms, so what was read for another form is dropped
    // before this one is asked for.
    d_->navorin.Fields().Clear();
    d_->navorin.WebFormFields(Utf8ToUtf16(form));
    return Items(d_->navorin.Fields());
}

std::string Page::field(int form, std::string_view name)
{
    return Utf16ToUtf8(d_->navorin.WebFormFieldValue(form, Utf8ToUtf16(name)));
}

void Page::setField(int form, std::string_view name, std::string_view value)
{
    d_->navorin.WebFormSetFieldValue(form, Utf8ToUtf16(name), Utf8ToUtf16(value));
}

WaitResult Page::submit(int form)
{
    return waitForNavigation([&] { d_->navorin.WebFormSubmit(form); });
}

std::vector<Link> Page::links()
{
    classlib::TStringList texts;
    d_->navorin.WebLinkTexts(texts);
    std::vector<Link> links;
    // Read after WebLinkTexts has run, and paired with the texts by position: text 0 belongs to
    // URL 0, and so on. The loop counts the URLs, so it relies on texts having an entry for each
    // of them.
    const std::vector<std::string> urls = Items(d_->navorin.Links());
    links.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        links.push_back(Link{urls[i], Utf16ToUtf8(texts[static_cast<int>(i)])});
    }
    return links;
}

int Page::formIndex(std::string_view nameOrId) { return d_->navorin.WebFormNumber(Utf8ToUtf16(nameOrId)); }

int Page::fieldIndex(int form, std::string_view nameOrId)
{
    return d_->navorin.WebFormFieldNumber(form, Utf8ToUtf16(nameOrId));
}

void Page::fill(int form, std::string_view field, std::string_view value)
{
    d_->navorin.WebFormFillField(form, Utf8ToUtf16(field), Utf8ToUtf16(value));
}

bool Page::checked(int form, std::string_view field)
{
    return d_->navorin.WebFormFieldChecked(form, Utf8ToUtf16(field));
}

void Page::setChecked(int form, std::string_view field, bool checked)
{
    d_->navorin.WebFormSetFieldChecked(form, Utf8ToUtf16(field), checked);
}

std::string Page::radio(int form, std::string_view group)
{
    return Utf16ToUtf8(d_->navorin.WebFormRadioValue(form, Utf8ToUtf16(group)));
}

void Page::chooseRadio(int form, std::string_view group, std::string_view value)
{
    d_->navorin.WebFormChooseRadio(form, Utf8ToUtf16(group), Utf8ToUtf16(value));
}

std::vector<Option> Page::options(int form, std::string_view field)
{
    classlib::TStringList values;
    classlib::TStringList labels;
    d_->navorin.WebFormFieldOptions(form, Utf8ToUtf16(field), values, labels);
    std::vector<Option> options;
    options.reserve(static_cast<std::size_t>(values.Count()));
    // One call fills both lists, and entry i of each describes the same option; only the count of
    // values bounds the loop.
    for (int i = 0; i < values.Count(); ++i) options.push_back(Option{Utf16ToUtf8(values[i]), Utf16ToUtf8(labels[i])});
    return options;
}

std::vector<std::string> Page::chosen(int form, std::string_view field)
{
    classlib::TStringList values;
    d_->navorin.WebFormFieldChosen(form, Utf8ToUtf16(field), values);
    return Items(values);
}

void Page::choose(int form, std::string_view field, std::string_view choice, TOptionMatch by)
{
    d_->navorin.WebFormChooseOption(form, Utf8ToUtf16(field), Utf8ToUtf16(choice), by);
}

void Page::setChosen(int form, std::string_view field, const std::vector<std::string>& choices, TOptionMatch by)
{
    // An empty vector still makes the call, with an empty list, and is not treated as nothing to
    // do.
    classlib::TStringList list;
    for (const std::string& choice : choices) list.Add(Utf8ToUtf16(choice));
    d_->navorin.WebFormChooseOptions(form, Utf8ToUtf16(field), list, by);
}

WaitResult Page::submit(int form, std::string_view button)
{
    return waitForNavigation([&] { d_->navorin.WebFormSubmitWith(form, Utf8ToUtf16(button)); });
}

WaitResult Page::click(int form, std::string_view element)
{
    return waitForNavigation([&] { d_->navorin.WebFormClick(form, Utf8ToUtf16(element)); });
}

std::string Page::html() { return Utf16ToUtf8(d_->navorin.WebHTMLCode()); }

std::string Page::text() { return Utf16ToUtf8(d_->navorin.WebContent()); }

void Page::setHtml(std::string_view html) { d_->navorin.WebLoadHTML(Utf8ToUtf16(html)); }

void Page::appendHtml(std::string_view html) { d_->navorin.WebAddHTML(Utf8ToUtf16(html)); }

void Page::save(const std::filesystem::path& file) { d_->navorin.WebSaveAsHTML(Utf8ToUtf16(file.string())); }

WaitResult Page::waitForNavigation(const std::function<void()>& action)
{
    // The action is handed over and not called first, so that a navigation it starts at once falls
    // inside the wait. When none starts, the outcome NotStarted reaches the caller as
    // NoNavigation, distinct from Failed.
    return ResultOf(d_->control.WaitForDocumentAfter(action, d_->timeout, d_->navigationStart));
}

bool Page::contains(std::string_view selector)
{
    com::ComPtr<com::IDispatch> document;
    classlib::OleCheck(d_->control.DefaultInterface()->get_Document(&document));
    // No document yet counts as no match, whereas a failed call goes to OleCheck; waitForSelector
    // sorts the EOleSysError that comes of it.
    if (!document) return false;
    com::ComPtr<com::IDocumentSelector> selectors;
    classlib::IntfCheck(document.As(&selectors));
    com::ComPtr<com::IHTMLElement> element;
    classlib::OleCheck(selectors->querySelector(Utf8ToUtf16(selector), &element));
    return element != nullptr;
}

WaitResult Page::waitForSelector(std::string_view selector)
{
    // Other events can run during the pauses between looks, so the wait keeps its own copy and
    // does not depend on the caller's buffer.
    const std::string css(selector);
    return d_->waitUntil(
        [&](std::string& why) {
            try {
                return contains(css) ? Look::Found : Look::NotYet;
            } catch (const classlib::EOleSysError& e) {
                why = e.what();
                // A document replaced under the look; anything else (a selector
                // that does not parse among it) stays so.
                return e.ErrorCode() == com::RPC_E_DISCONNECTED ? Look::NotYet : Look::Failed;
            }
        },
        "An element matches \"" + css + "\"", "No element matched \"" + css + "\"");
}

WaitResult Page::waitForText(std::string_view text)
{
    const std::string wanted(text);
    return d_->waitUntil(
        [&](std::string& why) {
            try {
                // The parameter hides the method text(), hence this->. The search compares UTF-8
                // bytes exactly, so case and spacing count, and an empty text is found by the
                // first look that can read the page.
                return this->text().find(wanted) != std::string::npos ? Look::Found : Look::NotYet;
            } catch (const classlib::EOleSysError& e) {
                why = e.what();
                // A document replaced under the look, or one that has no body yet.
                return e.ErrorCode() == com::RPC_E_DISCONNECTED || e.ErrorCode() == com::DISP_E_EXCEPTION
                           ? Look::NotYet
                           : Look::Failed;
            }
        },
        "The page shows \"" + wanted + "\"", "The page did not show \"" + wanted + "\"");
}

std::chrono::milliseconds Page::timeout() const { return d_->timeout; }

void Page::setTimeout(std::chrono::milliseconds timeout)
{
    // Page's waits use this copy and the control's own calls use the other, so both are set
    // together. Changing the timeout on the control directly leaves the page's copy as it was.
    d_->timeout = timeout;
    d_->control.setCallTimeout(timeout);
}

std::chrono::milliseconds Page::navigationStart() const { return d_->navigationStart; }

void Page::setNavigationStart(std::chrono::milliseconds time) { d_->navigationStart = time; }

TNavorin& Page::navorin() const { return d_->navorin; }

browser::BrowserControl& Page::control() const { return d_->control; }

}  // namespace navorin
