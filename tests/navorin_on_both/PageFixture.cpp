/*
 * Turns a page described as plain data into the HTML of its body, and defines the pages that the
 * shared cases run on. RenderBody walks the page and leaves the details to the helpers: Field
 * writes one form element, Attribute one attribute, and Escaped the characters inside either. The
 * output is compared character by character with what a browser reports, so attribute order,
 * quoting and escaping all count.
 */
#include "tests/navorin_on_both/PageFixture.h"

namespace navorin::test {

namespace {

enum class Escape { Text, Attribute };

// Quotes need escaping only inside an attribute, angle brackets only in text: a"<b becomes
// a&quot;<b as an attribute and a"&lt;b as text. Each character is looked at once, so the
// ampersand of an entity just written is not escaped again.
std::u16string Escaped(const std::u16string& s, Escape mode)
{
    std::u16string out;
    for (const char16_t c : s) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'\u00a0': out += u"&nbsp;"; break;
        case u'"': out += mode == Escape::Attribute ? u"&quot;" : u"\""; break;
        case u'<': out += mode == Escape::Text ? u"&lt;" : u"<"; break;
        case u'>': out += mode == Escape::Text ? u"&gt;" : u">"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Brings its own leading space, so calls can be joined directly and an omitted attribute leaves no
// gap. An empty value omits the attribute unless keepEmpty is set.
std::u16string Attribute(const char16_t* name, const std::u16string& value, bool keepEmpty = false)
{
    if (value.empty() && !keepEmpty) return {};
    return std::u16string(u" ") + name + u"=\"" + Escaped(value, Escape::Attribute) + u"\"";
}

std::u16string Field(const FieldFixture& f)
{
    const std::u16string common = Attribute(u"id", f.id) + Attribute(u"name", f.name);
    // A text input q holding "start" comes out as <input type="text" name="q" value="start">, its
    // empty id left out.
    if (f.tag == u"INPUT") return u"<input" + Attribute(u"type", f.type) + common + Attribute(u"value", f.value) + u">";
    if (f.tag == u"BUTTON") {
        return u"<button" + Attribute(u"type", f.type) + common + Attribute(u"value", f.value) + u"></button>";
    }
    if (f.tag == u"SELECT") {
        // The option's value is written even when empty. The empty string after selected is how a
        // serialised page shows an attribute given without a value.
        return u"<select" + common + u"><option" + Attribute(u"value", f.value, true) + u" selected=\"\">" +
               Escaped(f.value, Escape::Text) + u"</option></select>";
    }
    std::u16string tag;
    for (const char16_t c : f.tag) tag.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    return u"<" + tag + common + u">" + Escaped(f.value, Escape::Text) + u"</" + tag + u">";
}

}  // namespace

std::u16string RenderBody(const PageFixture& page)
{
    std::u16string html;
    for (const ParagraphFixture& p : page.paragraphs) {
        html += u"<p" + Attribute(u"id", p.id) + u">" + Escaped(p.text, Escape::Text) + u"</p>";
    }
    for (const FormFixture& form : page.forms) {
        html += u"<form" + Attribute(u"name", form.name) + u">";
        for (const FieldFixture& f : form.fields) html += Field(f);
        html += u"</form>";
    }
    for (const LinkFixture& link : page.links) {
        html += u"<a" + Attribute(u"href", link.href) + u">" + Escaped(link.text, Escape::Text) + u"</a>";
    }
    return html;
}

std::vector<std::u16string> ParagraphTexts(const PageFixture& page)
{
    std::vector<std::u16string> texts;
    for (const ParagraphFixture& p : page.paragraphs) texts.push_back(p.text);
    return texts;
}

PageFixture ThreeFormsSecondUnnamed() { return PageFixture{.forms = {{u"one", {}}, {u"", {}}, {u"three", {}}}}; }

// The elements of form 1 hold non-empty values, so that a read which wrongly returned them, or a
// write which wrongly changed them, would show.
PageFixture FieldsPage()
{
    return PageFixture{
        .forms = {{u"fields",
                   {{u"INPUT", u"", u"q", u"start", u"text"},
                    {u"SELECT", u"", u"sel", u"b", u""},
                    {u"TEXTAREA", u"", u"ta", u"area", u""},
                    {u"BUTTON", u"btn", u"", u"", u"button"},
                    {u"INPUT", u"", u"", u"", u"text"}}},
                  {u"others",
                   {{u"OUTPUT", u"", u"out", u"shown", u""},
                    {u"BUTTON", u"", u"named", u"pressed", u"button"},
                    {u"BUTTON", u"plain", u"", u"kept", u"submit"}}}},
    };
}

// The ampersand in the second address is written as &amp; and has to come back as a plain one.
PageFixture LinksPage()
{
    return PageFixture{
        .links = {{u"http://example.test/a", u"first"},
                  {u"http://example.test/b?x=1&y=2", u"second"},
                  {u"", u"no address"},
                  {u"http://example.test/a", u"first again"},
                  {u"https://example.test/c#section", u"third"}},
    };
}

PageFixture TextPage()
{
    return PageFixture{
        .paragraphs = {{u"lead", u"Marker caf\u00e9 & <tags> \"quoted\""},
                       {u"", u"second \u4e2d\u6587 \U0001F600 line"}},
        .forms = {{u"f", {{u"INPUT", u"", u"q", u"hidden-in-a-field", u"text"}}}},
    };
}

PageFixture NoFormsPage()
{
    return PageFixture{.paragraphs = {{u"", u"nothing to fill in"}}, .links = {{u"http://example.test/only", u"only"}}};
}

}  // namespace navorin::test
