#pragma once

#include "app/Settings.h"
#include <navorin/com/Dispatch.h>
#include <navorin/control/BrowserControl.h>

#include <QEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace demo {

class PanelWidget;
class StatusBarWidget;
struct StatusPanel;

// The window's private message to itself: load the start page.
inline constexpr QEvent::Type WM_LOADSTARTPAGE = static_cast<QEvent::Type>(QEvent::User + 84);

// The index of the lowest panel of statusBar whose rectangle holds (X, Y), left
// and top edges inside, right and bottom edges outside; -1 when none does.
int StatusBarPanelAt(const StatusBarWidget& StatusBar, int X, int Y);

// The demo window: a browser beside a search panel, a loading panel over the
// browser while a page loads, and a status bar with the maker's address.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QString& address)>;

    // The address is handed to the browser as it stands.
    TForm1(std::unique_ptr<browser::BrowserEngine> engine, UrlOpener openUrl,
           std::u16string startPageAddress = std::u16string(StartPageAddress), QWidget* parent = nullptr);
    ~TForm1() override;

    PanelWidget* Panel1;
    browser::BrowserControl* wbWeb;
    StatusBarWidget* StatusBar1;
    QLabel* Label1;
    QLineEdit* eSearch;
    QPushButton* bSearch;
    PanelWidget* pLoading;

    void FormShow(QObject* Sender);
    void WMLoadStartPage(QEvent& Message);
    void wbWebBeforeNavigate2(QObject* ASender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                              com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                              com::VARIANT_BOOL* Cancel);
    void wbWebNavigateComplete2(QObject* ASender, com::IDispatch* pDisp, com::VARIANT* URL);
    void wbWebDocumentComplete(QObject* ASender, com::IDispatch* pDisp, com::VARIANT* URL);
    void bSearchClick(QObject* Sender);
    void StatusBar1DrawPanel(StatusBarWidget* StatusBar, const StatusPanel& Panel, const QRect& Rect);
    void StatusBar1MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void StatusBar1MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // Read-only views of the page-load state.
    com::IDispatch* curDispatch() const { return CurDispatch.get(); }
    bool docLoaded() const { return DocLoaded; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls(std::unique_ptr<browser::BrowserEngine> engine);
    void bindEvents();
    void dockControls();
    void navigateTo(const std::u16string& address);
    void notePageAddress(com::IDispatch* pDisp, const com::VARIANT* URL);
    void rendererEnded();

    com::ComPtr<com::IDispatch> CurDispatch;
    bool DocLoaded = false;

    UrlOpener openUrl_;
    std::u16string startPageAddress_;
    bool closed_ = false;
    // The address of the top frame's page as its latest NavigateComplete2 gave it;
    // empty until a page reached its target.
    std::u16string pageAddress_;
    // The page that was loaded again after its renderer ended, until the top frame
    // reaches another one; a second end there is left alone.
    std::u16string recoveredAddress_;
};

// The one window of the program, set by the program's entry while it runs.
extern TForm1* Form1;

}  // namespace demo
