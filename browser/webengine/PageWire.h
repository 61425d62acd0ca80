#pragma once

#include <QLatin1StringView>

// The names of the wire between the bridge and the page's module. NOTE: keep in
// sync with the WIRE object at the top of PageModule.js, which gives the same
// values to the page's side; PageWireTest reads that object from the module as
// compiled in and fails when a name or a value differs.
namespace browser {

// Nodes that every document has under the same id, whether or not it has handed
// any out; the module hands out the ids from kNodeFirstHandedOut on, one per node,
// for as long as its document is shown.
inline constexpr int kNodeDocument = 0;
inline constexpr int kNodeForms = 1;
inline constexpr int kNodeLinks = 2;
inline constexpr int kNodeBody = 3;
inline constexpr int kNodeFirstHandedOut = 4;

// The code that follows a node's id in its description (see kindFromCode).
inline constexpr int kKindDocument = 0;
inline constexpr int kKindCollection = 1;
inline constexpr int kKindForm = 2;
inline constexpr int kKindElement = 3;
inline constexpr int kKindInput = 4;
inline constexpr int kKindSelect = 5;
inline constexpr int kKindTextArea = 6;
inline constexpr int kKindBody = 7;
inline constexpr int kKindOption = 8;
inline constexpr int kKindButton = 9;

// What the page is asked to tell of a node besides its id and kind; an answer
// carries only what the operation will read, in this order. A description whole
// is kAllFacts; a label costs the page a layout, so it is sent only when asked.
enum Fact : unsigned {
    kTag = 1,
    kIdAttr = 2,
    kName = 4,
    kValue = 8,
    // A link's address; the class name of anything else.
    kText = 16,
    // An input's, select's or button's kind ("checkbox", "select-multiple", "submit").
    kType = 32,
    // Whether an input is checked or an option chosen (a JSON boolean).
    kChecked = 64,
    kAllFacts = 127,
    // What a person reads: a link's or button's text, an option's.
    kLabel = 128,
};

// The "e" of the console messages by which a document announces itself: a top
// document once it has its module, a frame's document likewise, and a frame's
// document when its own load event has run.
inline constexpr QLatin1StringView kAnnounceDocument{"doc"};
// The top document has run its load event; with its response status, 0 when unknown.
inline constexpr QLatin1StringView kAnnounceDocumentLoaded{"docload"};
inline constexpr QLatin1StringView kAnnounceFrameDocument{"framedoc"};
inline constexpr QLatin1StringView kAnnounceFrameLoad{"frameload"};
// The top document is submitting a form: its address, and whether it posts.
inline constexpr QLatin1StringView kAnnounceSubmission{"submit"};

}  // namespace browser
