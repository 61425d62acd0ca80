#pragma once

/// @file
/// A page's JavaScript dialogs, their answers, and the policy for those no handler answers.

#include <navorin/Export.h>

#include <string>

/// The browser control and the real engine under it (Qt Widgets and Qt WebEngine).
namespace browser {

/// A JavaScript dialog the page opened: alert(), confirm(), prompt(), or the
/// question a beforeunload handler asks before the page is left.
enum class DialogKind {
    Alert,         ///< alert(): a message to dismiss.
    Confirm,       ///< confirm(): OK or Cancel.
    Prompt,        ///< prompt(): a text, or Cancel.
    BeforeUnload,  ///< A beforeunload handler's question: leave the page or stay.
};

/// One dialog the page opened, as a handler sees it.
struct NAVORIN_EXPORT PageDialog {
    /// Which kind of dialog.
    DialogKind kind = DialogKind::Alert;
    /// The text the page shows in it.
    std::u16string message;
    /// What prompt() offers as its answer.
    std::u16string defaultText;
    /// The page that asks, as scheme://host[:port].
    std::u16string origin;
};

/// How a dialog is answered.
struct NAVORIN_EXPORT DialogAnswer {
    /// OK (confirm, prompt) or "leave the page" (beforeunload); an alert ignores it.
    bool accept = false;
    /// prompt()'s answer when accepted.
    std::u16string text;
};

/// How dialogs that no application handler answered are dealt with. A program
/// that nobody watches must never wait inside a box: the default answers at once.
struct NAVORIN_EXPORT DialogPolicy {
    /// Who answers.
    enum class Mode {
        AnswerAtOnce,  ///< With the automatic answers below, at once.
        ShowToPerson,  ///< In a box modal to the control's window, for a person to answer.
    };
    /// Answer at once (the default) or show the dialog to a person.
    Mode mode = Mode::AnswerAtOnce;
    /// The automatic answers. An alert is dismissed and a prompt cancelled.
    bool acceptConfirm = false;
    /// Leaving is the answer that lets the navigation that asked go on.
    bool leavePage = true;
};

}  // namespace browser
