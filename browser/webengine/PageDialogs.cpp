/*
 * Turns a page's dialog into an answer, either from the stored policy at once or by asking a
 * person in a modal box. The modal path runs a nested event loop, in which the window, the box or
 * this object can be destroyed. Each is therefore watched through a QPointer and tested again
 * after exec() returns.
 */
#include "browser/webengine/PageDialogs.h"

#include "browser/webengine/PageBridge.h"

#include <QInputDialog>
#include <QMessageBox>

namespace browser {

PageDialogs::PageDialogs(PageBridge& bridge, QWidget* view) : bridge_(bridge), view_(view) {}

DialogAnswer PageDialogs::answer(const PageDialog& dialog)
{
    // Without a view there is no window to show the box over, so the policy answers even in
    // ShowToPerson mode.
    if (policy_.mode == DialogPolicy::Mode::ShowToPerson && view_) return show(dialog);
    switch (dialog.kind) {
    case DialogKind::Confirm: return {policy_.acceptConfirm, {}};
    case DialogKind::BeforeUnload: return {policy_.leavePage, {}};
    case DialogKind::Alert:
    case DialogKind::Prompt: break;
    }
    // Alerts and prompts get a default-constructed answer; the policy is not consulted for them.
    return {};
}

DialogAnswer PageDialogs::show(const PageDialog& dialog)
{
    // The renderer waits for the answer, so calls into the page cannot be answered
    // meanwhile: the bridge fails them at once instead of letting them time out.
    bridge_.setDialogOpen(true);
    // The control may be destroyed while the dialog is open, and this with it.
    const QPointer<PageDialogs> alive(this);
    QWidget* parent = view_->window();
    const QString title = QString::fromStdU16String(dialog.origin);
    const QString message = QString::fromStdU16String(dialog.message);
    DialogAnswer answer;
    if (dialog.kind == DialogKind::Prompt) {
        // Destroying the parent window during exec() deletes the box too. The QPointer is then
        // null, which prevents a second delete and leaves the answer at its default.
        QPointer<QInputDialog> box = new QInputDialog(parent);
        box->setWindowModality(Qt::WindowModal);
        box->setWindowTitle(title);
        box->setLabelText(message);
        box->setTextValue(QString::fromStdU16String(dialog.defaultText));
        const int result = box->exec();
        if (box) {
            answer = {result == QDialog::Accepted, box->textValue().toStdU16String()};
            delete box.data();
        }
    } else {
        QPointer<QMessageBox> box = new QMessageBox(parent);
        box->setWindowModality(Qt::WindowModal);
        box->setWindowTitle(title);
        box->setText(message);
        // Plain text keeps markup in the page's message from being rendered as formatting.
        box->setTextFormat(Qt::PlainText);
        if (dialog.kind == DialogKind::Alert) {
            box->setIcon(QMessageBox::Information);
            box->setStandardButtons(QMessageBox::Ok);
        } else {
            box->setIcon(QMessageBox::Question);
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        }
        const int result = box->exec();
        if (box) {
            // An alert leaves accept false however it was closed.
            answer.accept = dialog.kind != DialogKind::Alert && result == QMessageBox::Ok;
            delete box.data();
        }
    }
    if (alive) bridge_.setDialogOpen(false);
    return answer;
}

}  // namespace browser
