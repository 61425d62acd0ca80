/*
 * Runs the shared backend suite against in-memory browser objects. Loading builds forms, links and
 * body straight from the fixture without parsing HTML, so markup and text are supplied separately.
 * documentValue reads the same document object that load filled, which is null until the first
 * load.
 */
#include "tests/double/FakeBrowser.h"
#include "tests/navorin_on_both/NavorinOnBothSuite.h"

namespace navorin::test {

namespace {

class FakeBackend final : public PageBackend {
public:
    bool load(const PageFixture& page) override
    {
        // A new document per load keeps the forms and links of an earlier fixture from piling up
        // in this one.
        document_ = browser_->NewDocument();
        for (const FormFixture& f : page.forms) {
            const auto form = document_->AddForm(f.name);
            for (const FieldFixture& field : f.fields) form->AddField(field.tag, field.id, field.name, field.value);
        }
        // The document's links collection leaves out anchors without an address.
        for (const LinkFixture& link : page.links) {
            if (!link.href.empty()) document_->AddLink(link.href);
        }
        document_->Body()->SetInnerHTML(RenderBody(page));
        // Taking the tags out would leave entities undecoded; the body's text is what
        // the paragraphs say, separated as block elements are.
        std::u16string text;
        // Paragraphs "a" and "b" give "a\n\nb". The separator waits until there is text, so the
        // result never starts with a blank line the separator made.
        for (const std::u16string& paragraph : ParagraphTexts(page)) {
            if (!text.empty()) text += u"\n\n";
            text += paragraph;
        }
        document_->Body()->innerText = text;
        return true;
    }

    com::IWebBrowser2* browser() override { return browser_.get(); }

    std::optional<std::u16string> documentValue(int form, const std::u16string& name) override
    {
        // With two forms, 0 and 1 pass while -1 and 2 give nullopt, as does a call before load.
        // The sign is tested before the cast to an unsigned type.
        if (!document_ || form < 0 || static_cast<std::size_t>(form) >= document_->FormCount()) return std::nullopt;
        const auto field = document_->Form(static_cast<std::size_t>(form))->FieldNamed(name);
        if (!field) return std::nullopt;
        return field->value;
    }

private:
    com::ComPtr<FakeBrowser> browser_ = FakeBrowser::Make();
    com::ComPtr<FakeDocument> document_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Fake, NavorinOnBackend,
                         ::testing::Values(BackendFactory{"Fake", [] { return std::make_unique<FakeBackend>(); }}),
                         BackendName);

}  // namespace navorin::test
