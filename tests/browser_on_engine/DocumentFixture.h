/*
 * Gives tests a sample page of forms and short helpers that turn the interfaces' status codes and
 * output parameters into plain return values. A collection is fetched from the current document,
 * an item is taken from it and converted to the interface wanted, and read() gets a string from
 * that. The helpers check each status themselves but do not stop the test, so a caller can still
 * receive an empty pointer.
 */
#pragma once

// The document of a page of the local server, read through the control's
// document interfaces: its collections, their items, and the strings they give.
#include "tests/support/EngineTest.h"

#include <cstdint>
#include <string>

namespace navorin::test {

class BrowserDocument : public EngineTest {
protected:
    // Several fields are named submit, name and length, like members of the form itself, which in
    // script they hide. The second form has two fields of one name, so a lookup by name alone is
    // ambiguous there.
    static constexpr char kFormsPage[] = R"(<!DOCTYPE html><html><head><title>forms</title></head><body>
<form name="search" id="f1" action="/submit" method="get">
  <input name="q" id="qid" value="start">
  <input type="hidden" name="hidden" value="h">
  <select name="lang"><option value="en">English</option><option value="es" selected>Spanish</option></select>
  <textarea name="notes">note text</textarea>
  <input type="file" name="upload">
  <button name="go" type="button">Go</button>
  <input name="submit" value="shadow-submit">
  <input name="name" value="shadow-name">
  <input name="length" value="shadow-length">
</form>
<form id="second"><input name="dup" value="first"><input name="dup" value="second"></form>
</body></html>)";

    static com::VARIANT Position(std::int32_t i) { return com::VARIANT::I4(i); }
    static com::VARIANT Name(const char16_t* n) { return com::VARIANT::Str(n); }
    static inline const com::VARIANT kNoIndex = com::VARIANT::Str({});

    com::ComPtr<com::IHTMLElementCollection> forms() { return collection(&com::IHTMLDocument2::get_forms); }
    com::ComPtr<com::IHTMLElementCollection> links() { return collection(&com::IHTMLDocument2::get_links); }
    // Takes the getter as a member pointer, so forms() and links() share the checks. Without a
    // document it records a failure and returns an empty pointer.
    com::ComPtr<com::IHTMLElementCollection> collection(
        com::HRESULT (com::IHTMLDocument2::*get)(com::ComPtr<com::IHTMLElementCollection>*))
    {
        com::ComPtr<com::IHTMLElementCollection> c;
        auto doc = document();
        EXPECT_TRUE(doc);
        if (doc) {
            EXPECT_EQ(((*doc).*get)(&c), com::S_OK);
        }
        return c;
    }
    template <typename I, typename Collection>
    com::ComPtr<I> item(const Collection& from, const com::VARIANT& name, const com::VARIANT& index = kNoIndex)
    {
        com::ComPtr<com::IDispatch> disp;
        EXPECT_EQ(from->item(name, index, &disp), com::S_OK) << lastError();
        com::ComPtr<I> out;
        EXPECT_EQ(disp.As(&out), com::S_OK);
        return out;
    }
    // Positions count from 0, so on the page above form(1) is the one with id "second".
    com::ComPtr<com::IHTMLFormElement> form(std::int32_t i)
    {
        return item<com::IHTMLFormElement>(forms(), Position(i));
    }
    // The getter is any callable that takes a BSTR pointer and returns an HRESULT, such as a
    // lambda around get_innerText.
    template <typename Getter>
    static std::u16string read(Getter getter)
    {
        com::BSTR s;
        EXPECT_EQ(getter(&s), com::S_OK) << lastError();
        return s;
    }
};

}  // namespace navorin::test
