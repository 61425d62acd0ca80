#pragma once

// A small page described without regard to the backend that shows it: each backend
// builds the same document from it, the fake one object by object, the engine one
// from the HTML that RenderPage gives.

#include <string>
#include <vector>

namespace navorin::test {

struct FieldFixture {
    std::u16string tag;  // upper case, as the document reports it: INPUT, SELECT, TEXTAREA, BUTTON, OUTPUT
    std::u16string id;
    std::u16string name;
    // INPUT and BUTTON: the value attribute; SELECT: its one, selected, option;
    // TEXTAREA and OUTPUT: the content.
    std::u16string value;
    std::u16string type;  // INPUT and BUTTON only; empty leaves the attribute out
};

struct FormFixture {
    std::u16string name;  // empty leaves the attribute out
    std::vector<FieldFixture> fields;
};

struct LinkFixture {
    std::u16string href;  // absolute, so that every backend reports it the same; empty: an anchor without href
    std::u16string text;
};

struct ParagraphFixture {
    std::u16string id;
    std::u16string text;  // plain text; RenderBody escapes it
};

// The body holds the paragraphs, then the forms, then the links.
struct PageFixture {
    std::vector<ParagraphFixture> paragraphs = {};
    std::vector<FormFixture> forms = {};
    std::vector<LinkFixture> links = {};
};

// The body's content as the engine serialises it back: attributes in double
// quotes, text and attribute values escaped.
std::u16string RenderBody(const PageFixture& page);
// The paragraphs' texts, in order, as the body's text shows them.
std::vector<std::u16string> ParagraphTexts(const PageFixture& page);

// The pages the shared cases run on.
PageFixture ThreeFormsSecondUnnamed();
// Form 0 "fields": q (text input, "start"), sel (select, "b"), ta (textarea,
// "area"), a button with id btn and no name, an input with neither. Form 1
// "others": elements found by name or id whose tag is none of the three kinds.
PageFixture FieldsPage();
PageFixture LinksPage();
PageFixture TextPage();
PageFixture NoFormsPage();

}  // namespace navorin::test
