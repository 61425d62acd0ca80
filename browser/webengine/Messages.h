/*
 * Holds fixed UTF-16 texts as compile-time arrays, inline so that every source file including the
 * header shares one definition of each. Nothing runs here: a caller makes a QString of an array
 * and fills any place markers before the text is shown. The markers are a contract with those
 * callers: QString::arg replaces the lowest-numbered one first, and a count that does not match is
 * noticed only at run time, so change a marker together with its callers. Each array also ends in
 * a null, which its size counts.
 */
#pragma once

// Every sentence the backend reports to the person, in one place so that each is
// worded once. %1 and %2 are filled in with QString::arg. Those the print room
// reports too are its own, and come in here.

#include "browser/common/Messages.h"
#include "browser/print/PrintMessages.h"

namespace browser::messages {

// Who reports it: the control's browser object, or a document object.
inline constexpr char16_t kSourceWebBrowser[] = u"WebBrowser";
inline constexpr char16_t kSourceDocument[] = u"Document";

// The control and its renderer.
inline constexpr char16_t kDestroyed[] = u"The browser control has been destroyed.";
inline constexpr char16_t kDestroyedDuringDialog[] = u"The browser control was destroyed during the dialog.";
inline constexpr char16_t kDestroyedDuringPreview[] = u"The browser control was destroyed during the preview.";
inline constexpr char16_t kDestroyedWhilePrinting[] = u"The browser control was destroyed while printing.";
inline constexpr char16_t kRendererEnded[] = u"The page's renderer process has ended.";
// Unlike kRendererEnded, this one also tells the person the way out.
inline constexpr char16_t kRendererEndedNavigateAgain[] =
    u"The page's renderer process has ended; navigate again to recover.";

// Calls into the page.
inline constexpr char16_t kStale[] =
    u"The object belongs to a document that is no longer shown; read it again from the current document.";
inline constexpr char16_t kDialogOpen[] =
    u"The page is showing a dialog; it answers no call until the dialog is closed.";
// The literals are joined as they stand, so the space that ends the first one keeps "one;" and
// "make" apart.
inline constexpr char16_t kInsideEngineCallback[] =
    u"The call was made while the engine waits for a page dialog's answer, and no page can answer until it has one; "
    u"make the call once the dialog is answered.";
// The unit is part of the text, so %1 must be in seconds: a limit of 30000 ms is passed as 30.
inline constexpr char16_t kNoAnswerWithin[] = u"The page did not answer within %1 s; its renderer may be hung.";
inline constexpr char16_t kNoAnswer[] = u"The page gave no answer to the automation script.";
inline constexpr char16_t kAnswerUnreadable[] = u"The page's answer could not be read: %1";
inline constexpr char16_t kAnswerWithUnannouncedText[] =
    u"The page's answer could not be read: text it did not announce.";
inline constexpr char16_t kNotUnderstood[] = u"The page described an element in a way that is not understood.";
inline constexpr char16_t kPrebuiltOnDocumentOnly[] = u"A prebuilt request can address only the document itself.";

// The document's objects.
inline constexpr char16_t kNoDocumentMember[] = u"The document object has no member with dispatch id %1.";
inline constexpr char16_t kItemArgument[] = u"item takes a position (VT_I4) or a name (VT_BSTR).";
inline constexpr char16_t kNoStreamToLoad[] = u"No stream to load the document from.";
inline constexpr char16_t kStreamReadFailed[] = u"Reading the document from the stream failed.";
inline constexpr char16_t kDocumentTooLarge[] = u"The document is too large to load: there is not enough memory.";
inline constexpr char16_t kNoStreamToSave[] = u"No stream to save the document to.";
inline constexpr char16_t kStreamWriteFailed[] = u"Writing the document to the stream failed.";
inline constexpr char16_t kStreamFull[] = u"The stream took no more of the document.";
inline constexpr char16_t kFrameHasNoProperties[] = u"A frame has no readable properties.";

// The browser object.
inline constexpr char16_t kNoPlaceForValue[] = u"No place for the property's value.";
inline constexpr char16_t kNoBrowserProperty[] = u"The browser has no readable property with dispatch id %1.";
inline constexpr char16_t kAddressEmpty[] = u"The address is empty.";
// An address may itself hold percent sequences. One arg() call leaves them alone, but a second
// call chained after it would take the %20 in "a%20b" for a marker.
inline constexpr char16_t kAddressInvalid[] = u"\"%1\" is not a valid address.";
// Not for a missing path: LocalFilePolicy::isRegularFileOrFolder answers true when stat fails, and
// leaves that error to the load.
inline constexpr char16_t kNotAFileOrFolder[] = u"\"%1\" is neither a regular file nor a folder, so it is not opened.";
// The command goes in first, then the option; swapped arguments would still read as a valid
// sentence.
inline constexpr char16_t kCommandNotSupported[] = u"The command %1 with option %2 is not supported.";

// Printing: the engine's part (the service's is the print room's).
inline constexpr char16_t kPrintBusy[] = u"A print command is already running.";
inline constexpr char16_t kPrintTimedOut[] = u"The page could not be rendered for printing in time.";
inline constexpr char16_t kPdfNotMade[] = u"The engine could not write the page as PDF.";
// Repeats the wording of kPdfNotMade and kRendererEndedNavigateAgain as one whole sentence, so a
// change to either belongs here too.
inline constexpr char16_t kPdfNotMadeRendererEnded[] =
    u"The engine could not write the page as PDF: the page's renderer process has ended; navigate again to recover.";
// %1 is the range as text and %2 the document's page count: "5-9" and 3 give "The pages 5-9 are
// not all in the document: it has 3 page(s)."
inline constexpr char16_t kPageRangeOutside[] = u"The pages %1 are not all in the document: it has %2 page(s).";

}  // namespace browser::messages
