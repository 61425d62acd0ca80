#pragma once

#include <navorin/Export.h>
#include <navorin/classlib/Classes.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/mshtml/WebBrowser.h>

#include <memory>

namespace navorin {

using classlib::TStrings;
using classlib::UnicodeString;

/// How WebFormChooseOption and WebFormChooseOptions know an option: by the value the
/// form sends for it, or by the label a person reads.
enum class TOptionMatch {
    omValue,  ///< the option's value
    omLabel,  ///< the option's text
};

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

    // The operations below are new beside the class's own. Each finds a field of
    // the form by its name or its id, and raises classlib::Exception naming the
    // form, the field and the page when the form or the field is not there, when
    // the field is of a kind the call does not apply to, or when it does not take
    // what was set (it reads back otherwise). No event is raised by a setter, as
    // with WebFormSetFieldValue; WebFormClick acts as a person's click.

    /// The number of the first form, in document order, whose id or name is NameOrId.
    int WebFormNumber(const UnicodeString& NameOrId);
    /// The position among form FormNumber's elements (as WebFormFields lists them) of
    /// the first whose name (of an input, select, text area or button) or id is NameOrId.
    int WebFormFieldNumber(int FormNumber, const UnicodeString& NameOrId);
    /// Sets the value of a text-like input (text, number, date, hidden, password,
    /// ...), a text area or a select (by value), and checks that it reads back so.
    void WebFormFillField(int FormNumber, const UnicodeString& FieldName, const UnicodeString& NewValue);
    /// Whether a checkbox or radio button is checked.
    bool WebFormFieldChecked(int FormNumber, const UnicodeString& FieldName);
    /// Checks or unchecks a checkbox.
    void WebFormSetFieldChecked(int FormNumber, const UnicodeString& FieldName, bool Checked);
    /// The value of the radio button of group GroupName (their common name) that is
    /// chosen; "" when none is.
    UnicodeString WebFormRadioValue(int FormNumber, const UnicodeString& GroupName);
    /// Chooses the radio button of group GroupName whose value is Value.
    void WebFormChooseRadio(int FormNumber, const UnicodeString& GroupName, const UnicodeString& Value);
    /// Empties Values and Labels, then gives each option of a select, in order: its
    /// value in Values and its label at the same position in Labels (two lists, not one).
    void WebFormFieldOptions(int FormNumber, const UnicodeString& FieldName, TStrings& Values, TStrings& Labels);
    /// Empties Values, then gives the value of each option of a select that is chosen.
    void WebFormFieldChosen(int FormNumber, const UnicodeString& FieldName, TStrings& Values);
    /// Chooses one option of a select, by value or label; of a multiple select it
    /// is then the only one chosen.
    void WebFormChooseOption(int FormNumber, const UnicodeString& FieldName, const UnicodeString& Choice,
                             TOptionMatch By = TOptionMatch::omValue);
    /// Chooses exactly the options Choices names of a multiple select (none when it
    /// is empty); a single select takes one.
    void WebFormChooseOptions(int FormNumber, const UnicodeString& FieldName, const TStrings& Choices,
                              TOptionMatch By = TOptionMatch::omValue);
    /// Submits the form as a click on its submit button ButtonName would: that
    /// button's name and value are sent. The button is found by name or id, else by
    /// its label (an input's value, a button's text). Returns at once, as
    /// WebFormSubmit does; a disabled button or a form its checks refuse raises.
    void WebFormSubmitWith(int FormNumber, const UnicodeString& ButtonName);
    /// Clicks the element of the form found by name or id, as a person would.
    void WebFormClick(int FormNumber, const UnicodeString& FieldName);
    /// As WebLinks, and Texts (emptied first) gives each link's text at the
    /// position of its address in Links. Texts must be another list than Links.
    void WebLinkTexts(TStrings& Texts);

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
