#include "app/Unit1.h"

#include "app/Application.h"
#include "app/PanelWidget.h"
#include "app/StatusBarWidget.h"
#include <navorin/classlib/Application.h>
#include <navorin/classlib/OleError.h>
#include <navorin/page_automation/Navorin.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace demo {

TForm1* Form1 = nullptr;

namespace {

constexpr int ClientWidth = 634;
constexpr int ClientHeight = 409;
constexpr int SidePanelWidth = 202;
constexpr int StatusBarHeight = 19;

QFont windowFont(bool bold)
{
    QFont font;
    // Tahoma is rarely installed here; the families after it keep the metrics close.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

// Notices the application's quit request while the start-page wait runs, so the
// wait does not outlive the program's main loop.
class QuitWatcher : public QObject {
public:
    explicit QuitWatcher(QObject* application) : QObject(application) { application->installEventFilter(this); }
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Quit) seen_ = true;
        return false;
    }

private:
    bool seen_ = false;
};

// The program's pump when one is installed: it also tells the engine that the page
// may have changed under its caches.
void processWaitingMessages()
{
    if (classlib::HasProcessMessagesHook()) {
        classlib::ProcessMessages();
    } else {
        processMessagesOnce();
    }
}

// Two spellings of one address (with or without its scheme, as the start page may
// be given) are the same page.
bool sameAddress(const std::u16string& a, const std::u16string& b)
{
    return QUrl::fromUserInput(QString::fromStdU16String(a)) == QUrl::fromUserInput(QString::fromStdU16String(b));
}

}  // namespace

int StatusBarPanelAt(const StatusBarWidget& StatusBar, int X, int Y)
{
    int result = -1;
    for (int i = 0; i < StatusBar.panelCount(); ++i) {
        const QRect rect = StatusBar.panelRect(i);
        if (X >= rect.left() && X < rect.left() + rect.width() && Y >= rect.top() && Y < rect.top() + rect.height()) {
            result = i;
            break;
        }
    }
    return result;
}

TForm1::TForm1(std::unique_ptr<browser::BrowserEngine> engine, UrlOpener openUrl, std::u16string startPageAddress,
               QWidget* parent)
    : QWidget(parent), openUrl_(std::move(openUrl)), startPageAddress_(std::move(startPageAddress))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Clase TNavorin"));
    setFont(windowFont(false));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(187, 219, 255));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(ClientWidth, ClientHeight);

    createControls(std::move(engine));
    bindEvents();
    dockControls();

    // A person watches this window, so a page's alert, confirm or prompt is put to
    // them rather than answered for them.
    browser::DialogPolicy dialogs = wbWeb->dialogPolicy();
    dialogs.mode = browser::DialogPolicy::Mode::ShowToPerson;
    wbWeb->setDialogPolicy(dialogs);

    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    // The handlers call into this window; the control may still raise events while
    // its engine shuts down.
    wbWeb->setOnBeforeNavigate2(nullptr);
    wbWeb->setOnNavigateComplete2(nullptr);
    wbWeb->setOnDocumentComplete(nullptr);
    wbWeb->setOnRendererTerminated(nullptr);
    StatusBar1->OnDrawPanel = nullptr;
    StatusBar1->OnMouseMove = nullptr;
    StatusBar1->OnMouseUp = nullptr;
}

void TForm1::createControls(std::unique_ptr<browser::BrowserEngine> engine)
{
    // Created in tab order, which gives the focus chain Panel1 (eSearch, bSearch),
    // wbWeb, StatusBar1, pLoading; pLoading last also puts it above the browser.
    Panel1 = new PanelWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setCaption(QStringLiteral(" "));
    Panel1->setGeometry(432, 0, SidePanelWidth, 390);

    Label1 = new QLabel(tr("A buscar"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(32, 32);
    Label1->adjustSize();

    eSearch = new QLineEdit(Panel1);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    eSearch->setGeometry(32, 56, 121, 21);
    eSearch->setEnabled(false);

    bSearch = new QPushButton(tr("Buscar"), Panel1);
    bSearch->setObjectName(QStringLiteral("bSearch"));
    bSearch->setGeometry(32, 96, 75, 25);
    bSearch->setAutoDefault(false);
    bSearch->setDefault(false);
    bSearch->setEnabled(false);

    wbWeb = new browser::BrowserControl(std::move(engine), this);
    wbWeb->setObjectName(QStringLiteral("wbWeb"));
    wbWeb->setGeometry(0, 0, 432, 390);

    StatusBar1 = new StatusBarWidget(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFont(QApplication::font("QStatusBar"));
    StatusBar1->setGeometry(0, 390, ClientWidth, StatusBarHeight);
    StatusBar1->setSizeGripEnabled(true);
    std::vector<StatusPanel> panels = {
        {tr("Demo uso de TNavorin"), 170, StatusPanel::Style::Text},
        {QString::fromStdU16String(std::u16string(MakerAddress)), 100, StatusPanel::Style::OwnerDraw},
        {tr("\u00a9 2026 Equipo Navorin"), 50, StatusPanel::Style::Text},
    };
    // The stated widths where the bar's font allows; a panel whose text would be
    // cut is widened to show it whole (the last one reaches the bar's end anyway).
    for (std::size_t i = 0; i + 1 < panels.size(); ++i) {
        panels[i].width = std::max(panels[i].width, StatusBar1->fittingWidth(panels[i].text));
    }
    StatusBar1->setPanels(std::move(panels));

    pLoading = new PanelWidget(this);
    pLoading->setObjectName(QStringLiteral("pLoading"));
    pLoading->setFont(windowFont(true));
    pLoading->setCaption(tr("CARGANDO P\u00c1GINA WEB......"));
    pLoading->setGeometry(152, 184, 337, 41);
}

void TForm1::bindEvents()
{
    wbWeb->setOnBeforeNavigate2([this](QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                                       com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                                       com::VARIANT_BOOL* Cancel) {
        wbWebBeforeNavigate2(sender, pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel);
    });
    wbWeb->setOnNavigateComplete2([this](QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL) {
        notePageAddress(pDisp, URL);
        wbWebNavigateComplete2(sender, pDisp, URL);
    });
    wbWeb->setOnDocumentComplete([this](QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL) {
        wbWebDocumentComplete(sender, pDisp, URL);
    });
    wbWeb->setOnRendererTerminated([this](QObject*) { rendererEnded(); });
    wbWeb->setOnHandlerException([](std::exception_ptr error) { reportException(std::move(error)); });

    connect(bSearch, &QPushButton::clicked, this, [this] { Guarded([this] { bSearchClick(bSearch); }); });

    StatusBar1->OnDrawPanel = [this](StatusBarWidget* bar, const StatusPanel& panel, const QRect& rect) {
        Guarded([&] { StatusBar1DrawPanel(bar, panel, rect); });
    };
    StatusBar1->OnMouseMove = [this](QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
        Guarded([&] { StatusBar1MouseMove(sender, shift, x, y); });
    };
    StatusBar1->OnMouseUp = [this](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        Guarded([&] { StatusBar1MouseUp(sender, button, shift, x, y); });
    };
}

void TForm1::dockControls()
{
    const int w = width();
    const int h = height();
    const int above = qMax(0, h - StatusBarHeight);
    StatusBar1->setGeometry(0, above, w, StatusBarHeight);
    Panel1->setGeometry(qMax(0, w - SidePanelWidth), 0, SidePanelWidth, above);
    wbWeb->setGeometry(0, 0, qMax(0, w - SidePanelWidth), above);
}

bool TForm1::event(QEvent* event)
{
    if (event->type() == WM_LOADSTARTPAGE) {
        Guarded([&] { WMLoadStartPage(*event); });
        return true;
    }
    return QWidget::event(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from the taskbar shows the window again, but it is no new showing.
    if (event->spontaneous()) return;
    closed_ = false;
    FormShow(this);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    closed_ = true;
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    dockControls();
}

void TForm1::FormShow(QObject*) { QCoreApplication::postEvent(this, new QEvent(WM_LOADSTARTPAGE)); }

void TForm1::navigateTo(const std::u16string& address)
{
    classlib::OleCheck(wbWeb->DefaultInterface()->Navigate(address, com::VARIANT::Missing(), com::VARIANT::Missing(),
                                                           com::VARIANT::Missing(), com::VARIANT::Missing()));
}

void TForm1::notePageAddress(com::IDispatch* pDisp, const com::VARIANT* URL)
{
    if (pDisp != static_cast<com::IDispatch*>(wbWeb->DefaultInterface())) return;
    if (!URL || URL->vt != com::VT_BSTR || URL->bstrVal.empty()) return;
    pageAddress_ = URL->bstrVal;
    if (!recoveredAddress_.empty() && !sameAddress(pageAddress_, recoveredAddress_)) recoveredAddress_.clear();
}

void TForm1::rendererEnded()
{
    // Before any page reached its target, the page that was loading is the start page.
    const std::u16string address = pageAddress_.empty() ? startPageAddress_ : pageAddress_;
    // Once per page: one whose renderer ends on every load must not be loaded for ever.
    if (!recoveredAddress_.empty() && sameAddress(address, recoveredAddress_)) return;
    recoveredAddress_ = address;
    // The engine is still reporting the ended renderer; the page is loaded again from
    // the event loop, once that report is over.
    QTimer::singleShot(0, this, [this, address] { Guarded([&] { navigateTo(address); }); });
}

void TForm1::WMLoadStartPage(QEvent&)
{
    navigateTo(startPageAddress_);
    QPointer<TForm1> self(this);
    QuitWatcher quit(QCoreApplication::instance());
    processWaitingMessages();
    // User input is handled here on purpose, so the window stays usable while the
    // start page loads. Between the tests the wait sleeps until the next event
    // arrives instead of spinning; closing the window or quitting ends it too.
    while (self && !DocLoaded && !closed_ && !quit.seen()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TForm1::wbWebBeforeNavigate2(QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                  com::VARIANT*, com::VARIANT_BOOL*)
{
    CurDispatch = nullptr;
    DocLoaded = false;
    pLoading->move(pLoading->x(), height() / 2 - pLoading->height() / 2);
    pLoading->move(width() / 2 - pLoading->width() / 2, pLoading->y());
    pLoading->setVisible(true);
    eSearch->setEnabled(false);
    bSearch->setEnabled(false);
    processWaitingMessages();
}

void TForm1::wbWebNavigateComplete2(QObject*, com::IDispatch* pDisp, com::VARIANT*)
{
    if (!CurDispatch) CurDispatch = com::ComPtr<com::IDispatch>(pDisp);
}

void TForm1::wbWebDocumentComplete(QObject*, com::IDispatch* pDisp, com::VARIANT*)
{
    if (CurDispatch && pDisp == CurDispatch.get()) {
        pLoading->setVisible(false);
        eSearch->setEnabled(true);
        bSearch->setEnabled(true);
        DocLoaded = true;
        CurDispatch = nullptr;
    }
}

void TForm1::bSearchClick(QObject*)
{
    const auto Navorin = std::make_unique<navorin::TNavorin>(wbWeb->DefaultInterface());
    Navorin->WebFormNames();
    const classlib::UnicodeString FormName = Navorin->Forms()[0];
    Navorin->WebFormFields(FormName);
    const classlib::UnicodeString Text = eSearch->text().toStdU16String();
    Navorin->WebFormSetFieldValue(Navorin->Forms().IndexOf(Navorin->Forms()[0]), u"q", Text);
    Navorin->WebFormSubmit(Navorin->Forms().IndexOf(Navorin->Forms()[0]));
}

void TForm1::StatusBar1DrawPanel(StatusBarWidget* StatusBar, const StatusPanel& Panel, const QRect& Rect)
{
    QPainter& Canvas = StatusBar->canvas();
    Canvas.setPen(QColor(0, 0, 255));
    Canvas.fillRect(Rect, Canvas.brush());
    Canvas.setClipRect(Rect);
    Canvas.drawText(Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Panel.text);
}

void TForm1::StatusBar1MouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y)
{
    if (StatusBarPanelAt(*StatusBar1, X, Y) == 1) {
        StatusBar1->setCursor(Qt::PointingHandCursor);
    } else {
        StatusBar1->unsetCursor();
    }
}

void TForm1::StatusBar1MouseUp(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (StatusBarPanelAt(*StatusBar1, X, Y) == 1 && Button == Qt::LeftButton) {
        openUrl_(QStringLiteral("http://") + QString::fromStdU16String(std::u16string(MakerAddress)));
    }
}

}  // namespace demo
