// Loads a page, fills two fields of its first form, submits it, prints the links of
// the result page and saves that page as HTML.
//   form_filler <address> <name> <city> <output.html>
#include <navorin/navorin.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Pumps events until the top frame's document is complete, for at most 30 s.
bool WaitForPage(const bool& loaded)
{
    QElapsedTimer clock;
    clock.start();
    while (!loaded && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return loaded;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: form_filler <address> <name> <city> <output.html>\n");
        return 2;
    }
    browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    classlib::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });

    QWidget window;
    auto* control = new browser::BrowserControl(std::make_unique<browser::WebEngineBackend>(&window), &window);
    bool loaded = false;
    control->OnDocumentComplete = [&](QObject*, com::IDispatch* frame, com::VARIANT*) {
        if (frame == control->DefaultInterface()) loaded = true;  // the top frame
    };
    auto text = [](const char* s) { return QString::fromUtf8(s).toStdU16String(); };

    try {
        classlib::OleCheck(control->DefaultInterface()->Navigate(text(argv[1]), com::VARIANT::Missing(),
                                                                 com::VARIANT::Missing(), com::VARIANT::Missing(),
                                                                 com::VARIANT::Missing()));
        if (!WaitForPage(loaded)) throw classlib::Exception(u"The page did not load");

        navorin::TNavorin page(control->DefaultInterface());
        page.WebFormSetFieldValue(0, u"name", text(argv[2]));
        page.WebFormSetFieldValue(0, u"city", text(argv[3]));
        loaded = false;
        page.WebFormSubmit(0);
        if (!WaitForPage(loaded)) throw classlib::Exception(u"The result page did not load");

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
