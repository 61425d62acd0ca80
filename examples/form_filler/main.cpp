// Loads a page, fills two fields of its first form, submits it, prints the links of
// the result page and saves that page as HTML.
//   form_filler <address> <name> <city> <output.html>
#include <navorin/navorin.h>

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: form_filler <address> <name> <city> <output.html>\n");
        return 2;
    }
    browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    classlib::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    auto text = [](const char* s) { return QString::fromUtf8(s).toStdU16String(); };

    browser::BrowserControl control(std::make_unique<browser::WebEngineBackend>(nullptr), nullptr);
    try {
        if (auto loaded = control.NavigateAndWait(text(argv[1])); !loaded) throw classlib::Exception(loaded.message());

        navorin::TNavorin page(control.DefaultInterface());
        page.WebFormSetFieldValue(0, u"name", text(argv[2]));
        page.WebFormSetFieldValue(0, u"city", text(argv[3]));
        if (auto result = control.WaitForDocumentAfter([&] { page.WebFormSubmit(0); }); !result)
            throw classlib::Exception(result.message());

        page.WebLinks();
        for (int i = 0; i < page.Links().Count(); ++i)
            std::printf("%s\n", QString::fromStdU16String(page.Links()[i]).toUtf8().constData());
        page.WebSaveAsHTML(text(argv[4]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "form_filler: %s\n", e.what());
        return 1;
    }
    return 0;
}
