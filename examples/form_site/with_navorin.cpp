// The admin job with TNavorin and the control: log in through a form with a hidden
// token, add an item with every kind of field, find it in the change list by its
// text, read it back, delete it through its confirmation, on a site of its own.
#include "FormSite.h"

#include <navorin/navorin.h>

#include <QApplication>

#include <iostream>

using classlib::Utf16ToUtf8;
using classlib::Utf8ToUtf16;

// The site runs on this same thread: a wait for a page runs the pump, and the pump also lets
// FormSite accept and answer the request. A failed wait or a missing link raises, which skips the
// rest and ends in exit code 1.
int main(int argc, char** argv)
{
    try {
        browser::PrepareWebEngineProcess();  // before the QApplication
        QApplication app(argc, argv);
        classlib::SetProcessMessagesHook([] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        });
        FormSite site;
        browser::BrowserControl control(std::make_unique<browser::WebEngineBackend>(nullptr), nullptr);
        navorin::TNavorin page(control.DefaultInterface());
        const auto check = [](const browser::DocumentWaitResult& r) {
            if (!r) throw classlib::Exception(r.message());
        };
        const auto open = [&](const std::u16string& url) { check(control.NavigateAndWait(url)); };
        // The submit is passed in as an action so that the wait covers the page load it starts.
        const auto after = [&](const std::function<void()>& action) { check(control.WaitForDocumentAfter(action)); };
        // The link whose text is text, of the page shown.
        const auto link = [&](const std::u16string& text) {
            classlib::TStringList texts;
            page.WebLinkTexts(texts);
            for (int i = 0; i < texts.Count(); ++i) {
                if (texts[i] == text) return page.Links()[i];
            }
            throw classlib::Exception(u"No link reads " + text);
        };
        const std::u16string title = u"Hammer “Thor” ✓";

        open(Utf8ToUtf16(site.url("/login")));
        // A form's number belongs to the page shown, so it is looked up again after moving on. The
        // hidden token is left as it came and goes out with the submit.
        int form = page.WebFormNumber(u"login-form");
        page.WebFormFillField(form, u"username", u"admin");
        page.WebFormFillField(form, u"password", u"secret");
        after([&] { page.WebFormSubmit(form); });

        open(Utf8ToUtf16(site.url("/items/add/")));
        form = page.WebFormNumber(u"item-form");
        page.WebFormFillField(form, u"title", title);
        page.WebFormFillField(form, u"count", u"12");
        // omLabel matches the visible text: the label Food selects the option whose value, and so
        // the stored kind, is food.
        page.WebFormChooseOption(form, u"kind", u"Food", navorin::TOptionMatch::omLabel);
        page.WebFormSetFieldChecked(form, u"in_stock", true);
        page.WebFormChooseRadio(form, u"size", u"m");
        page.WebFormFillField(form, u"added", u"2026-03-05");
        page.WebFormFillField(form, u"notes", u"two\nlines");
        // The caption picks the button named _continue, so the site answers with the item's change
        // page and lastButton gives _continue below.
        after([&] { page.WebFormSubmitWith(form, u"Save and continue editing"); });

        open(Utf8ToUtf16(site.url("/items/")));
        open(link(title));
        form = page.WebFormNumber(u"item-form");
        for (const char16_t* name : {u"title", u"count", u"kind", u"added", u"notes"}) {
            std::cout << Utf16ToUtf8(name) << ": " << Utf16ToUtf8(page.WebFormFieldValue(form, name)) << '\n';
        }
        std::cout << "in_stock: " << page.WebFormFieldChecked(form, u"in_stock")
                  << "\nsize: " << Utf16ToUtf8(page.WebFormRadioValue(form, u"size"))
                  << "\nbutton: " << site.lastButton() << '\n';
        open(link(u"Delete"));
        // The confirmation's form has no id but is the only one on its page, hence number 0. The
        // site then redirects to the list, which reads 0 items.
        after([&] { page.WebFormSubmitWith(0, u"Yes, I'm sure"); });
        std::cout << Utf16ToUtf8(page.WebContent()) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "with_navorin: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
