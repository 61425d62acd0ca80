#pragma once

#include <navorin/control/BrowserEngine.h>

#include <QObject>
#include <QPointer>

class QWidget;

namespace browser {

class PageBridge;

// The page's alert, confirm, prompt and beforeunload question that no handler
// answered: answered by the dialog policy, or shown to a person over the view.
class PageDialogs final : public QObject {
public:
    PageDialogs(PageBridge& bridge, QWidget* view);

    void setPolicy(const DialogPolicy& policy) { policy_ = policy; }
    DialogPolicy policy() const { return policy_; }

    DialogAnswer answer(const PageDialog& dialog);

private:
    DialogAnswer show(const PageDialog& dialog);

    PageBridge& bridge_;
    QPointer<QWidget> view_;
    DialogPolicy policy_;
};

}  // namespace browser
