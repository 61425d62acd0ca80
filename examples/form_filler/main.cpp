// Loads a page, fills two fields of its first form, submits it, prints the links of
// the result page and saves that page as HTML.
//   form_filler <address> <name> <city> <output.html>
#include <navorin/navorin.h>

#include <QApplication>

#include <iostream>

using classlib::Utf16ToUtf8;
using classlib::Utf8ToUtf16;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: form_filler <address> <name> <city> <output.html>\n";
        return 2;
    }
    browser::PrepareWebEngineProcess();  // before the QApplication
    QApplication app(argc, argv);
    // Posted events first: a pump run from inside one must not leave those behind it.
    classlib::SetProcessMessagesHook([] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });

    browser::BrowserControl control(std::make_unique<browser::WebEngineBackend>(nullptr), nullptr);
    try {
        if (auto loaded = control.NavigateAndWait(Utf8ToUtf16(argv[1])); !loaded)
            throw classlib::Exception(loaded.message());

        navorin::TNavorin page(control.DefaultInterface());
        page.WebFormSetFieldValue(0, u"name", Utf8ToUtf16(argv[2]));
        page.WebFormSetFieldValue(0, u"city", Utf8ToUtf16(argv[3]));
        if (auto result = control.WaitForDocumentAfter([&] { page.WebFormSubmit(0); }); !result)
            throw classlib::Exception(result.message());

        page.WebLinks();
        for (int i = 0; i < page.Links().Count(); ++i) std::cout << Utf16ToUtf8(page.Links()[i]) << '\n';
        page.WebSaveAsHTML(Utf8ToUtf16(argv[4]));
    } catch (const std::exception& e) {
        std::cerr << "form_filler: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
