#pragma once

#include <navorin/Export.h>
#include <navorin/classlib/Classes.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/mshtml/WebBrowser.h>

#include <memory>

namespace navorin {

using classlib::TStrings;
using classlib::UnicodeString;

// Automates the HTML document shown by a browser control that somebody else owns.
// The document is read afresh on every call; nothing obtained from it is kept
// between calls, so one object stays usable across navigations.
//
// Ownership: the object owns its three lists (unique_ptr). Reading a list property
// gives the list itself; writing one stores the given list and hands the previous
// one back to the caller, so a list is never leaked and never freed behind the
// caller's back. A null list is refused.
class NAVORIN_EXPORT TNavorin : public classlib::TObject {
public:
    // WebBrowser may be null; it is kept uncounted and must outlive the object.
    // Each operation holds a reference while it runs, so a control destroyed by a
    // handler during one makes it raise that the control has been destroyed.
    explicit TNavorin(com::IWebBrowser2* WebBrowser);
    ~TNavorin() override;

    void Clear();

    void WebLinks();
    void WebSaveAsHTML(const UnicodeString& FileName);
    void WebLoadHTML(const UnicodeString& HTMLCode);
    void WebAddHTML(const com::BSTR& HTMLCode);
    void WebFormNames();
    void WebFormFields(const UnicodeString& FormName);
    void WebFormSetFieldValue(int FormNumber, const UnicodeString& FieldName, const UnicodeString& NewValue);
    void WebFormSubmit(int FormNumber);
    com::ComPtr<com::IHTMLFormElement> WebFormGet(int FormNumber);
    UnicodeString WebFormFieldValue(int FormNumber, const UnicodeString& FieldName);
    UnicodeString WebHTMLCode();
    UnicodeString WebContent();
    void WebPrintWithoutDialog();
    void WebPrintWithDialog();
    void WebPrintPreview();
    void WebPrintPageSetup();

    TStrings& Forms() const { return *FForms; }
    TStrings& Fields() const { return *FFields; }
    TStrings& Links() const { return *FLinks; }
    // Each raises classlib::Exception for a null list and returns the list it replaced.
    std::unique_ptr<TStrings> SetForms(std::unique_ptr<TStrings> Value);
    std::unique_ptr<TStrings> SetFields(std::unique_ptr<TStrings> Value);
    std::unique_ptr<TStrings> SetLinks(std::unique_ptr<TStrings> Value);

private:
    void ReadLinks();
    void ReadFormNames();
    void ReadFormFields(const UnicodeString& FormName);
    UnicodeString ReadFieldValue(int FormNumber, const UnicodeString& FieldName);

    com::IWebBrowser2* FWebBrowser;
    std::unique_ptr<TStrings> FForms;
    std::unique_ptr<TStrings> FFields;
    std::unique_ptr<TStrings> FLinks;
};

}  // namespace navorin
