// The admin job with TNavorin and the control: log in through a form with a hidden
// token, add an item, find it in the change list, read it back, delete it through
// its confirmation, on a site of its own on 127.0.0.1.
#include "FormSite.h"

#include <navorin/navorin.h>

#include <QApplication>

#include <iostream>
#include <string>

using classlib::Utf16ToUtf8;
using classlib::Utf8ToUtf16;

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
        const auto open = [&](const std::string& path) { check(control.NavigateAndWait(Utf8ToUtf16(site.url(path)))); };
        const auto submit = [&] { check(control.WaitForDocumentAfter([&] { page.WebFormSubmit(0); })); };

        open("/login");
        page.WebFormSetFieldValue(0, u"username", u"admin");
        page.WebFormSetFieldValue(0, u"password", u"secret");
        submit();

        open("/items/add/");
        page.WebFormSetFieldValue(0, u"title", u"Hammer “Thor” ✓");
        page.WebFormSetFieldValue(0, u"count", u"12");
        page.WebFormSetFieldValue(0, u"kind", u"food");  // by value: an option's label would be ignored
        page.WebFormSetFieldValue(0, u"added", u"2026-03-05");
        page.WebFormSetFieldValue(0, u"notes", u"two\r\nlines");
        // No operation checks in_stock or chooses a size: setting their values would change
        // the values they send, not whether they are sent.
        submit();

        // The links come without their text: the item's is the one to its change page.
        page.WebLinks();
        std::u16string change;
        for (int i = 0; i < page.Links().Count(); ++i) {
            if (page.Links()[i].ends_with(u"/change/")) change = page.Links()[i];
        }
        check(control.NavigateAndWait(change));
        for (const char16_t* name : {u"title", u"count", u"kind", u"added", u"notes"}) {
            std::cout << Utf16ToUtf8(name) << ": " << Utf16ToUtf8(page.WebFormFieldValue(0, name)) << '\n';
        }
        check(control.NavigateAndWait(change.substr(0, change.size() - 7) + u"delete/"));
        submit();
        std::cout << Utf16ToUtf8(page.WebContent()) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "with_navorin: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
