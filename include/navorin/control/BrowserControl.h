#pragma once

#include <navorin/Export.h>
#include <navorin/control/BrowserEngine.h>

#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace browser {

// The embedded browser control: a widget over an engine that hands out the
// control's IWebBrowser2 and raises the navigation events as handlers.
class NAVORIN_EXPORT BrowserControl : public QWidget, private EngineEvents {
    Q_OBJECT

public:
    using BeforeNavigate2Handler =
        std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                           com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                           com::VARIANT_BOOL* Cancel)>;
    using NavigateComplete2Handler = std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL)>;
    using DocumentCompleteHandler = std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL)>;
    using NavigateErrorHandler =
        std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* TargetFrameName,
                           com::VARIANT* StatusCode, com::VARIANT_BOOL* Cancel)>;
    using RendererTerminatedHandler = std::function<void(QObject* sender)>;
    // Answers a page's dialog itself, or returns nullopt to leave it to the policy.
    using PageDialogHandler = std::function<std::optional<DialogAnswer>(QObject* sender, const PageDialog& dialog)>;

    BrowserControl(std::unique_ptr<BrowserEngine> engine, QWidget* parent);
    ~BrowserControl() override;

    // The control's automation interface; what TNavorin is created over.
    com::IWebBrowser2* DefaultInterface() const { return browser_.get(); }

    BeforeNavigate2Handler OnBeforeNavigate2;
    NavigateComplete2Handler OnNavigateComplete2;
    DocumentCompleteHandler OnDocumentComplete;
    NavigateErrorHandler OnNavigateError;
    RendererTerminatedHandler OnRendererTerminated;
    PageDialogHandler OnPageDialog;

    // A handler must not let an exception unwind into the engine; one that does is
    // caught here and handed to this (the application shows it). Unset, it is
    // written to stderr.
    std::function<void(std::exception_ptr)> OnHandlerException;

    // Dialogs are answered at once unless a program turns showing them on.
    void setDialogPolicy(const DialogPolicy& policy) { engine_->setDialogPolicy(policy); }
    DialogPolicy dialogPolicy() const { return engine_->dialogPolicy(); }
    // How long one call into the page may take (30 s unless set).
    void setCallTimeout(std::chrono::milliseconds timeout) { engine_->setCallTimeout(timeout); }
    std::chrono::milliseconds callTimeout() const { return engine_->callTimeout(); }

    BrowserEngine& engine() const { return *engine_; }

private:
    void BeforeNavigate2(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                         com::VARIANT* TargetFrameName, com::VARIANT* PostData, com::VARIANT* Headers,
                         com::VARIANT_BOOL* Cancel) override;
    void NavigateComplete2(com::IDispatch* pDisp, com::VARIANT* URL) override;
    void DocumentComplete(com::IDispatch* pDisp, com::VARIANT* URL) override;
    void NavigateError(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* TargetFrameName,
                       com::VARIANT* StatusCode, com::VARIANT_BOOL* Cancel) override;
    void RendererTerminated() override;
    std::optional<DialogAnswer> PageDialogOpened(const PageDialog& dialog) override;

    std::unique_ptr<BrowserEngine> engine_;
    com::ComPtr<com::IWebBrowser2> browser_;
};

}  // namespace browser
