#pragma once

#include "browser/control/BrowserEngine.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace browser {

// The embedded browser control: a widget over an engine that hands out the
// control's IWebBrowser2 and raises the three navigation events as handlers.
class BrowserControl : public QWidget, private com::DWebBrowserEvents2 {
    Q_OBJECT

public:
    using BeforeNavigate2Handler =
        std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                           com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                           com::VARIANT_BOOL* Cancel)>;
    using NavigateComplete2Handler = std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL)>;
    using DocumentCompleteHandler = std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL)>;

    BrowserControl(std::unique_ptr<BrowserEngine> engine, QWidget* parent);
    ~BrowserControl() override;

    // The control's automation interface; what TNavorin is created over.
    com::IWebBrowser2* DefaultInterface() const { return browser_.get(); }

    BeforeNavigate2Handler OnBeforeNavigate2;
    NavigateComplete2Handler OnNavigateComplete2;
    DocumentCompleteHandler OnDocumentComplete;

    // A handler must not let an exception unwind into the engine; one that does is
    // caught here and handed to this (the application shows it). Unset, it is
    // written to stderr.
    std::function<void(std::exception_ptr)> OnHandlerException;

    BrowserEngine& engine() const { return *engine_; }

private:
    void BeforeNavigate2(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                         com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                         com::VARIANT_BOOL* Cancel) override;
    void NavigateComplete2(com::IDispatch* pDisp, com::VARIANT* URL) override;
    void DocumentComplete(com::IDispatch* pDisp, com::VARIANT* URL) override;

    std::unique_ptr<BrowserEngine> engine_;
    com::ComPtr<com::IWebBrowser2> browser_;
};

}  // namespace browser
