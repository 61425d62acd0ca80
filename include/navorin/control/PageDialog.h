#pragma once

#include <navorin/Export.h>

#include <string>

namespace browser {

// A JavaScript dialog the page opened: alert(), confirm(), prompt(), or the
// question a beforeunload handler asks before the page is left.
enum class DialogKind { Alert, Confirm, Prompt, BeforeUnload };

struct NAVORIN_EXPORT PageDialog {
    DialogKind kind = DialogKind::Alert;
    std::u16string message;
    // What prompt() offers as its answer.
    std::u16string defaultText;
    // The page that asks, as scheme://host[:port].
    std::u16string origin;
};

struct NAVORIN_EXPORT DialogAnswer {
    // OK (confirm, prompt) or "leave the page" (beforeunload); an alert ignores it.
    bool accept = false;
    // prompt()'s answer when accepted.
    std::u16string text;
};

// How dialogs that no application handler answered are dealt with. A program
// that nobody watches must never wait inside a box: the default answers at once.
struct NAVORIN_EXPORT DialogPolicy {
    enum class Mode { AnswerAtOnce, ShowToPerson };
    Mode mode = Mode::AnswerAtOnce;
    // The automatic answers. An alert is dismissed and a prompt cancelled.
    bool acceptConfirm = false;
    // Leaving is the answer that lets the navigation that asked go on.
    bool leavePage = true;
};

}  // namespace browser
