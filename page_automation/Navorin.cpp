/*
 * Drives a web page shown in a browser control through its COM interfaces: reads links, form names
 * and field names into string lists, reads and sets field values, submits forms, saves, loads and
 * adds HTML, and prints. FForms, FFields and FLinks keep the last lists read; filling one takes a
 * method that holds the browser and a second one that walks the page. The form operations by
 * number meet in WebFormGet, whose null they turn into an exception. With no control, the HTML and
 * link calls quietly do nothing or give an empty string, while the print commands throw.
 */
#include <navorin/page_automation/Navorin.h>

#include <navorin/classlib/Application.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>
#include <navorin/classlib/StreamAdapter.h>
#include <navorin/com/ComObject.h>
#include <navorin/com/Stream.h>

#include "classlib/FileReplacement.h"
#include "page_automation/BrowserReads.h"
#include "page_automation/LoadHtml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace navorin {

namespace {

using com::ComPtr;
using com::HRESULT;
using com::VARIANT;
using classlib::OleCheck;
using detail::FieldByName;
using detail::ForEachItem;
using detail::FormsOf;
using detail::HoldForTheCall;
using detail::HtmlDocument;
using detail::Query;
using detail::ReadAfresh;
using detail::ReadDocument;
using detail::StrArg;
using detail::TagName;

// Field is the interface of the element's own tag. Query's result is used without a null test, so
// the caller compares the tag first, as ReadFormFields does.
template <typename Field>
classlib::UnicodeString NameOf(const ComPtr<com::IHTMLElement>& element)
{
    com::BSTR name;
    OleCheck(Query<Field>(element)->get_name(&name));
    return name;
}

// As with NameOf, the tag must already match Field. The result is the live value, with what a user
// has typed, not the one in the page's source.
template <typename Field>
classlib::UnicodeString ValueOf(const ComPtr<com::IHTMLElement>& element)
{
    com::BSTR value;
    OleCheck(Query<Field>(element)->get_value(&value));
    return value;
}

// Writes without reading back, so a value the field drops or alters goes unnoticed here; a failed
// call throws through OleCheck.
template <typename Field>
void SetValueOf(const ComPtr<com::IHTMLElement>& element, const classlib::UnicodeString& value)
{
    OleCheck(Query<Field>(element)->put_value(value));
}

// Null stands for three cases alike: no control, no document yet, or a document without a body. A
// COM call that fails throws instead, so null is never a hidden error.
ComPtr<com::IHTMLElement> BodyOf(com::IWebBrowser2* browser)
{
    if (!browser) return nullptr;
    const ComPtr<com::IHTMLDocument2> document = HtmlDocument(*browser);
    if (!document) return nullptr;
    ComPtr<com::IHTMLElement> body;
    OleCheck(document->get_body(&body));
    return body;
}

// The body's HTML or text, read by getter; "" with no control or document.
UnicodeString BodyString(com::IWebBrowser2* browser, HRESULT (com::IHTMLElement::*getter)(com::BSTR*))
{
    // The getter is a member pointer, so WebHTMLCode and WebContent share the one path and its
    // null handling.
    const ComPtr<com::IHTMLElement> body = BodyOf(browser);
    if (!body) return {};
    com::BSTR text;
    OleCheck(((*body).*getter)(&text));
    return text;
}

// Runs a command of the control itself rather than of its document. The word or phrase in what
// completes the error text: "print" gives "Cannot print: there is no browser control".
void ExecCommand(com::IWebBrowser2* browser, com::OLECMDID command, com::OLECMDEXECOPT option, const char16_t* what)
{
    if (!browser)
        throw classlib::Exception(classlib::UnicodeString(u"Cannot ") + what + u": there is no browser control");
    // A command may show a dialog and run messages until it closes; the reference keeps the
    // browser object alive until ExecWB has returned.
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(browser);
    VARIANT in;
    VARIANT out;
    const HRESULT hr = held->ExecWB(command, option, &in, &out);
    // Both variants are cleared before the result is checked, because OleCheck may throw and
    // whatever the command put in out would then leak.
    com::VariantClear(&in);
    com::VariantClear(&out);
    OleCheck(hr);
}

// The digits come as narrow text and are widened before joining: 3 gives "Form 3 not found". The
// number is the zero-based one the caller passed.
classlib::UnicodeString FormNotFound(int formNumber)
{
    return u"Form " + classlib::FromSystemCodePage(std::to_string(formNumber)) + u" not found";
}

// Puts value in field and hands the former list to the caller, who then owns it. Null is refused
// before the exchange, so a failed call keeps the old list, and the methods that use the lists can
// go without a null test.
std::unique_ptr<TStrings> Replace(std::unique_ptr<TStrings>& field, std::unique_ptr<TStrings> value,
                                  const char16_t* name)
{
    if (!value) throw classlib::Exception(classlib::UnicodeString(name) + u" cannot be set to no list");
    return std::exchange(field, std::move(value));
}

}  // namespace

// A null control is accepted, as the methods test for it when called. The three lists exist from
// here on and are replaced only through Replace.
TNavorin::TNavorin(com::IWebBrowser2* WebBrowser)
    : FWebBrowser(WebBrowser),
      FForms(std::make_unique<classlib::TStringList>()),
      FFields(std::make_unique<classlib::TStringList>()),
      FLinks(std::make_unique<classlib::TStringList>())
{
}

TNavorin::~TNavorin()
{
    FLinks.reset();
    FFields.reset();
    FForms.reset();
}

// Empties what was read before; the page and the control are not touched.
void TNavorin::Clear()
{
    FFields->Clear();
    FForms->Clear();
    FLinks->Clear();
}

std::unique_ptr<TStrings> TNavorin::SetForms(std::unique_ptr<TStrings> Value)
{
    return Replace(FForms, std::move(Value), u"Forms");
}

std::unique_ptr<TStrings> TNavorin::SetFields(std::unique_ptr<TStrings> Value)
{
    return Replace(FFields, std::move(Value), u"Fields");
}

std::unique_ptr<TStrings> TNavorin::SetLinks(std::unique_ptr<TStrings> Value)
{
    return Replace(FLinks, std::move(Value), u"Links");
}

// The reference is taken before ReadLinks tests FWebBrowser, so that an event handler that
// destroys the control during the walk does not free the browser object under it.
void TNavorin::WebLinks()
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    ReadAfresh(FLinks.get(), [this] { ReadLinks(); });
}

void TNavorin::ReadLinks()
{
    if (!FWebBrowser) return;
    // Cleared after the test for a control but before the document is fetched: a control without a
    // document gives an empty list, while with no control this leaves the list as it was.
    FLinks->Clear();
    const ComPtr<com::IHTMLDocument2> document = HtmlDocument(*FWebBrowser);
    if (!document) return;
    ComPtr<com::IHTMLElementCollection> links;
    OleCheck(document->get_links(&links));
    if (!links) return;
    ForEachItem<com::IHTMLElement>(*links, StrArg({}), [&](const ComPtr<com::IHTMLElement>& link) {
        if (!link) return true;
        com::BSTR text;
        // For a link, toString gives its resolved address rather than the markup of the element.
        OleCheck(link->toString(&text));
        FLinks->Add(text);
        return true;
    });
}

void TNavorin::WebSaveAsHTML(const UnicodeString& FileName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    if (!FWebBrowser) return;
    if (!ReadDocument(*FWebBrowser)) return;
    const ComPtr<com::IPersistStreamInit> persist = Query<com::IPersistStreamInit>(ReadDocument(*FWebBrowser));
    if (!persist) return;
    // The file is held before Save, so a file that cannot be written never costs the
    // document its dirty flag; nothing on disk changes until the whole HTML is here.
    classlib::TFileReplacement file(FileName);
    // The adapter owns the memory, so a document that keeps the stream after Save
    // never reads freed memory.
    auto owned = std::make_unique<classlib::TMemoryStream>();
    // Taken while owned still points to the stream: after release() the pointer is null, and this
    // reference is the way to the bytes. It stays valid because the adapter, which owns the
    // stream, lives to the end of the call.
    const classlib::TMemoryStream& html = *owned;
    const ComPtr<classlib::TStreamAdapter> adapter =
        com::MakeCom<classlib::TStreamAdapter>(*owned, classlib::TStreamOwnership::soOwned);
    // Given up only once the adapter exists, so that the stream has one owner from then on and is
    // not deleted twice.
    owned.release();
    // The second argument asks the document to clear its dirty flag once saved. A failure throws
    // before Commit, so a partial HTML is not written over the old file.
    if (com::Failed(persist->Save(adapter.get(), 1))) throw classlib::Exception(u"SaveAs HTML fail!");
    file.Commit(html.Memory().data(), html.Memory().size());
}

// No reference is taken here because LoadHtml holds the browser itself for the whole of its wait.
void TNavorin::WebLoadHTML(const UnicodeString& HTMLCode)
{
    if (!FWebBrowser) return;
    detail::LoadHtml(*FWebBrowser, HTMLCode, detail::kBlankPageLimit);
}

// Appends at the end of the body. With no control it does nothing, but a control without a
// document or body is an error, since the text would otherwise be lost unnoticed.
void TNavorin::WebAddHTML(const com::BSTR& HTMLCode)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    if (!FWebBrowser) return;
    const ComPtr<com::IHTMLDocument2> document = HtmlDocument(*FWebBrowser);
    if (!document) throw classlib::Exception(u"Cannot add HTML: the browser control shows no document");
    ComPtr<com::IHTMLElement> body;
    OleCheck(document->get_body(&body));
    if (!body) throw classlib::Exception(u"Cannot add HTML: the document has no body");
    ComPtr<com::IHTMLTxtRange> range;
    OleCheck(Query<com::IHTMLBodyElement>(body)->createTextRange(&range));
    if (!range) throw classlib::Exception(u"Cannot add HTML: the body gave no text range");
    // The new range spans the whole body, and pasteHTML replaces what its range spans. Collapsing
    // to the end, which VARIANT_FALSE selects, leaves an empty range there, so the paste adds and
    // nothing is overwritten.
    OleCheck(range->collapse(com::VARIANT_FALSE));
    OleCheck(range->pasteHTML(HTMLCode));
}

void TNavorin::WebFormNames()
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    ReadAfresh(FForms.get(), [this] { ReadFormNames(); });
}

// Adds one string for each item of the forms collection, so an index in FForms can be passed as
// FormNumber.
void TNavorin::ReadFormNames()
{
    if (!FWebBrowser) return;
    const ComPtr<com::IHTMLElementCollection> forms = FormsOf(*FWebBrowser);
    if (!forms) return;
    ForEachItem<com::IHTMLFormElement>(*forms, VARIANT::I4(0), [&](const ComPtr<com::IHTMLFormElement>& form) {
        // An empty name keeps the string at position n the name of form number n.
        com::BSTR name;
        if (form) OleCheck(form->get_name(&name));
        FForms->Add(name);
        return true;
    });
}

void TNavorin::WebFormFields(const UnicodeString& FormName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    ReadAfresh(FFields.get(), [&] { ReadFormFields(FormName); });
}

// Picks the form by name and falls back to form 0 when the name is empty or matches none. With
// forms "search" and "login", "login" lists the second form's fields, but "signup" lists those of
// "search". The exception therefore comes only when there is no form 0 either, and it names that
// number, not the name asked for.
void TNavorin::ReadFormFields(const UnicodeString& FormName)
{
    ComPtr<com::IHTMLFormElement> form;
    if (!FormName.empty() && FWebBrowser) {
        if (const ComPtr<com::IHTMLElementCollection> forms = FormsOf(*FWebBrowser)) {
            ForEachItem<com::IHTMLFormElement>(*forms, VARIANT::I4(0),
                                               [&](const ComPtr<com::IHTMLFormElement>& candidate) {
                                                   if (!candidate) return true;
                                                   com::BSTR name;
                                                   OleCheck(candidate->get_name(&name));
                                                   if (name == FormName) form = candidate;
                                                   // Asks for the next form only while none has
                                                   // matched, so that of two forms with one name the
                                                   // first is taken.
                                                   return !form;
                                               });
        }
    }
    if (!form) form = WebFormGet(0);
    if (!form) throw classlib::Exception(FormNotFound(0));

    ForEachItem<com::IHTMLElement>(*form, StrArg({}), [&](const ComPtr<com::IHTMLElement>& element) {
        if (!element) return true;
        com::BSTR entry;
        // The id is the entry for elements such as BUTTON. For the three tags below the name
        // replaces it, even when that name is empty.
        OleCheck(element->get_id(&entry));
        if (TagName(*element) == u"INPUT") entry = NameOf<com::IHTMLInputElement>(element);
        if (TagName(*element) == u"SELECT") entry = NameOf<com::IHTMLSelectElement>(element);
        if (TagName(*element) == u"TEXTAREA") entry = NameOf<com::IHTMLTextAreaElement>(element);
        FFields->Add(entry);
        return true;
    });
}

// A missing form throws, but a missing field or one of another tag is passed over in silence.
// WebFormFillField is the strict counterpart, which reads the value back.
void TNavorin::WebFormSetFieldValue(int FormNumber, const UnicodeString& FieldName, const UnicodeString& NewValue)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const ComPtr<com::IHTMLFormElement> form = WebFormGet(FormNumber);
    if (!form) throw classlib::Exception(FormNotFound(FormNumber));
    const ComPtr<com::IHTMLElement> element = FieldByName(*form, FieldName);
    if (!element) return;
    if (TagName(*element) == u"INPUT") SetValueOf<com::IHTMLInputElement>(element, NewValue);
    if (TagName(*element) == u"SELECT") SetValueOf<com::IHTMLSelectElement>(element, NewValue);
    if (TagName(*element) == u"TEXTAREA") SetValueOf<com::IHTMLTextAreaElement>(element, NewValue);
}

void TNavorin::WebFormSubmit(int FormNumber)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const ComPtr<com::IHTMLFormElement> form = WebFormGet(FormNumber);
    if (!form) throw classlib::Exception(FormNotFound(FormNumber));
    // The DOM's submit() skips the page's onsubmit handlers and sends no button's name;
    // WebFormSubmitWith clicks a button and so gets both.
    OleCheck(form->submit());
}

// Form numbers count from 0 in document order. Null means no control or no forms collection, or no
// form at that number, and it is for the caller to report.
com::ComPtr<com::IHTMLFormElement> TNavorin::WebFormGet(int FormNumber)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    if (!FWebBrowser) return nullptr;
    // The return type is spelled out because the lambda returns nullptr on one path and a ComPtr
    // on another, from which no single type could be deduced.
    return ReadAfresh(nullptr, [&]() -> ComPtr<com::IHTMLFormElement> {
        const ComPtr<com::IHTMLElementCollection> forms = FormsOf(*FWebBrowser);
        if (!forms) return nullptr;
        ComPtr<com::IDispatch> item;
        OleCheck(forms->item(VARIANT::I4(FormNumber), StrArg({}), &item));
        return Query<com::IHTMLFormElement>(item);
    });
}

UnicodeString TNavorin::WebFormFieldValue(int FormNumber, const UnicodeString& FieldName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [&] { return ReadFieldValue(FormNumber, FieldName); });
}

// An empty result has several causes: the field is empty, there is no such field, or its tag is
// none of the three below. Only a missing form throws.
UnicodeString TNavorin::ReadFieldValue(int FormNumber, const UnicodeString& FieldName)
{
    const ComPtr<com::IHTMLFormElement> form = WebFormGet(FormNumber);
    if (!form) throw classlib::Exception(FormNotFound(FormNumber));
    const ComPtr<com::IHTMLElement> element = FieldByName(*form, FieldName);
    if (!element) return {};
    UnicodeString value;
    if (TagName(*element) == u"INPUT") value = ValueOf<com::IHTMLInputElement>(element);
    if (TagName(*element) == u"SELECT") value = ValueOf<com::IHTMLSelectElement>(element);
    if (TagName(*element) == u"TEXTAREA") value = ValueOf<com::IHTMLTextAreaElement>(element);
    return value;
}

// The HTML inside the body, without the body tag itself or the head. An empty string also stands
// for no control or no document.
UnicodeString TNavorin::WebHTMLCode()
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [this] { return BodyString(FWebBrowser, &com::IHTMLElement::get_innerHTML); });
}

UnicodeString TNavorin::WebContent()
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [this] { return BodyString(FWebBrowser, &com::IHTMLElement::get_innerText); });
}

void TNavorin::WebPrintWithoutDialog()
{
    ExecCommand(FWebBrowser, com::OLECMDID_PRINT, com::OLECMDEXECOPT_DONTPROMPTUSER, u"print");
}

void TNavorin::WebPrintWithDialog()
{
    ExecCommand(FWebBrowser, com::OLECMDID_PRINT, com::OLECMDEXECOPT_PROMPTUSER, u"print");
}

// The phrase passed last reads on from "Cannot" in the error ExecCommand throws when there is no
// control.
void TNavorin::WebPrintPreview()
{
    ExecCommand(FWebBrowser, com::OLECMDID_PRINTPREVIEW, com::OLECMDEXECOPT_DONTPROMPTUSER, u"show the print preview");
}

void TNavorin::WebPrintPageSetup()
{
    ExecCommand(FWebBrowser, com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER, u"show the page setup");
}

}  // namespace navorin
