#pragma once

/// @file
/// navorin::Page, the page a navorin::Session shows, in UTF-8 strings and standard
/// containers, navorin::WaitResult, how one of its waits ended, and the option and
/// link it reads (navorin::Option, navorin::Link).

#include <navorin/Export.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/SysUtils.h>
#include <navorin/page_automation/Navorin.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace browser {
class BrowserControl;
}

namespace navorin {

class PagePrivate;

/// One option of a select: what the form sends for it, and what a person reads.
struct Option {
    std::string value;  ///< What the form sends when the option is chosen.
    std::string label;  ///< What a person reads of it.
    /// Options are equal when their value and label are.
    friend bool operator==(const Option&, const Option&) = default;
};

/// One link of the page: its address and its text.
struct Link {
    std::string url;   ///< The address it leads to.
    std::string text;  ///< What a person reads of it.
    /// Links are equal when their address and text are.
    friend bool operator==(const Link&, const Link&) = default;
};

/// How a wait of a navorin::Page ended.
enum class WaitStatus {
    Done,           ///< What was waited for came: the document is complete, the element or the text is there.
    NoNavigation,   ///< The action began no navigation within the time the page gives one to begin.
    Failed,         ///< The navigation failed (code() says how), or the wait could not look (a selector that
                    ///< does not parse, a call into the page that failed).
    Cancelled,      ///< A handler of the control cancelled the navigation.
    RendererEnded,  ///< The page's renderer ended during the wait.
    TimedOut,       ///< Nothing came before the deadline.
    Destroyed,      ///< The control was destroyed during the wait.
};

/// How a wait ended: true when what was waited for came, otherwise why not, in a
/// sentence for a person.
class [[nodiscard]] WaitResult {
public:
    /// A result as a wait makes it; message is UTF-8.
    WaitResult(WaitStatus status, std::string url, std::int32_t code, std::string message)
        : status_(status), url_(std::move(url)), code_(code), message_(std::move(message))
    {
    }

    /// True when the wait ended with what it waited for (WaitStatus::Done).
    explicit operator bool() const noexcept { return status_ == WaitStatus::Done; }
    /// How the wait ended.
    WaitStatus status() const noexcept { return status_; }
    /// The address the wait ended on: the document's, or the one that failed.
    const std::string& url() const noexcept { return url_; }
    /// A failed navigation's status (an HTTP status, or the engine's negative net error); 0 otherwise.
    std::int32_t code() const noexcept { return code_; }
    /// One sentence that says how the wait ended, e.g. "No element matched \"#done\" within 2 s."
    const std::string& message() const noexcept { return message_; }
    /// Raises classlib::Exception with message() unless the wait ended with what it waited for.
    const WaitResult& check() const
    {
        if (!*this) throw classlib::Exception(classlib::Utf8ToUtf16(message_));
        return *this;
    }

private:
    WaitStatus status_;
    std::string url_;
    std::int32_t code_;
    std::string message_;
};

/// The page a navorin::Session shows: every operation is one of TNavorin's, or a
/// wait of the control, taking and giving UTF-8. Failures of an operation are
/// TNavorin's exceptions (classlib::Exception and its kin, whose what() is UTF-8);
/// waits return a WaitResult. Made by the session, which owns it.
class NAVORIN_EXPORT Page {
public:
    /// The page of control, automated through its own TNavorin; both must outlive it.
    Page(browser::BrowserControl& control, TNavorin& navorin);
    /// Leaves the control and its TNavorin as they are.
    ~Page();
    /// A page is its control's: it is not copied.
    Page(const Page&) = delete;
    /// A page is its control's: it is not assigned.
    Page& operator=(const Page&) = delete;

    /// Navigates to address (an http(s) or file address, or the path of a local
    /// file) and waits for its document.
    WaitResult open(std::string_view address);
    /// The address of the document shown.
    std::string url() const;

    /// The forms' names in document order ("" for a form without one).
    std::vector<std::string> forms();
    /// The field names of the first form named form, or of form 0 when none is, or form is empty.
    std::vector<std::string> fields(std::string_view form = {});
    /// The value of field name of form number form ("" when there is no such field).
    std::string field(int form, std::string_view name);
    /// Sets field name of form number form to value (a missing field changes nothing).
    void setField(int form, std::string_view name, std::string_view value);
    /// Submits form number form and waits for the document it leads to.
    WaitResult submit(int form);
    /// The page's links, in document order, with their texts.
    std::vector<Link> links();

    /// The number of the first form whose id or name is nameOrId.
    int formIndex(std::string_view nameOrId);
    /// The position, among the fields fields() lists, of the first whose name or id is nameOrId.
    int fieldIndex(int form, std::string_view nameOrId);
    /// Sets a text-like input, a text area or a select (by value) found by name or id,
    /// and raises, naming the form, the field and the page, unless it reads back so.
    void fill(int form, std::string_view field, std::string_view value);
    /// Whether a checkbox or radio button is checked.
    bool checked(int form, std::string_view field);
    /// Checks or unchecks a checkbox.
    void setChecked(int form, std::string_view field, bool checked);
    /// The value of the chosen radio button of group (their common name); "" when none is.
    std::string radio(int form, std::string_view group);
    /// Chooses the radio button of group whose value is value.
    void chooseRadio(int form, std::string_view group, std::string_view value);
    /// The options of a select, in order.
    std::vector<Option> options(int form, std::string_view field);
    /// The values of the chosen options of a select.
    std::vector<std::string> chosen(int form, std::string_view field);
    /// Chooses one option of a select, by its value (by == TOptionMatch::omValue) or
    /// its label (TOptionMatch::omLabel); of a multiple select it is then the only one.
    void choose(int form, std::string_view field, std::string_view choice, TOptionMatch by = TOptionMatch::omValue);
    /// Chooses exactly the options choices names of a multiple select (none when it is empty).
    void setChosen(int form, std::string_view field, const std::vector<std::string>& choices,
                   TOptionMatch by = TOptionMatch::omValue);
    /// Submits form as a click on its submit button would (found by name, id or label):
    /// that button's name and value are sent. Waits for the document it leads to.
    WaitResult submit(int form, std::string_view button);
    /// Clicks the element of form found by name or id, as a person would, and waits
    /// for the document of the navigation it begins, if it begins one within
    /// navigationStart() (else WaitStatus::NoNavigation).
    WaitResult click(int form, std::string_view element);

    /// The body's HTML.
    std::string html();
    /// The body's text.
    std::string text();
    /// Replaces the document with html.
    void setHtml(std::string_view html);
    /// Appends html at the end of the body.
    void appendHtml(std::string_view html);
    /// Saves the document as UTF-8 HTML to file, replacing it whole or not at all.
    void save(const std::filesystem::path& file);

    /// Runs action (a submit, a click) and waits for the document of the navigation
    /// it begins; when none has begun within navigationStart(), the wait ends then,
    /// WaitStatus::NoNavigation, rather than at its deadline.
    WaitResult waitForNavigation(const std::function<void()>& action);
    /// Whether an element matching the CSS selector is in the document now.
    bool contains(std::string_view selector);
    /// Waits until an element matching the CSS selector is in the document, or timeout()
    /// passes; a selector that does not parse fails at once.
    WaitResult waitForSelector(std::string_view selector);
    /// Waits until the body's text holds text, or timeout() passes.
    WaitResult waitForText(std::string_view text);

    /// How long a wait, and a call into the page, may take (30 s unless set).
    std::chrono::milliseconds timeout() const;
    /// Sets timeout(); it bounds the control's calls into the page as well.
    void setTimeout(std::chrono::milliseconds timeout);
    /// How long an action has to begin a navigation (1 s unless set).
    std::chrono::milliseconds navigationStart() const;
    /// Sets navigationStart().
    void setNavigationStart(std::chrono::milliseconds time);

    /// The TNavorin under this page, for what only it offers.
    TNavorin& navorin() const;
    /// The browser control under this page.
    browser::BrowserControl& control() const;

private:
    std::unique_ptr<PagePrivate> d_;
};

}  // namespace navorin
