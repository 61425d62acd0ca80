/*
 * Keeps a page in memory as body text plus collections of forms and links, and serves it through
 * the document interfaces. A text range writes straight into the body's fields, so a paste shows
 * in the next innerHTML read and in the next Save that has no bytes set. Load does not parse what
 * it reads: it records the bytes and hands them to OnLoad, where a test can change the page. The
 * parts are created with the document's own log, so their calls appear in one sequence.
 */
#include "tests/double/FakeDocument.h"

namespace navorin::test {

namespace {

// Drops what lies between angle brackets and the brackets themselves, and leaves entities
// undecoded. An unclosed bracket swallows the rest: "1 < 2" gives "1 ".
std::u16string StripTags(const std::u16string& html)
{
    std::u16string text;
    bool inTag = false;
    for (const char16_t c : html) {
        if (c == u'<') {
            inTag = true;
        } else if (c == u'>') {
            inTag = false;
        } else if (!inTag) {
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace

// ---- FakeTxtRange and FakeBody

FakeTxtRange::FakeTxtRange(std::shared_ptr<CallLog> log, FakeBody& body)
    : FakeObject(std::move(log), "range"), body_(&body)
{
}

HRESULT FakeTxtRange::collapse(com::VARIANT_BOOL start)
{
    const HRESULT hr = Enter("collapse", start ? "TRUE" : "FALSE");
    if (com::Failed(hr)) return hr;
    // Set only on success, so a failed collapse leaves the next paste where it would have gone
    // before.
    span_ = start ? Span::Start : Span::End;
    return hr;
}

HRESULT FakeTxtRange::pasteHTML(const BSTR& html)
{
    const HRESULT hr = Enter("pasteHTML", DescribeBstr(html));
    if (com::Failed(hr)) return hr;
    // With body "b", pasting "a" gives "a" for Whole, "ab" for Start and "ba" for End. The span
    // stays as it is afterwards, so a second paste at Start lands before the first, and a second
    // one on Whole replaces it.
    switch (span_) {
    case Span::Whole: body_->innerHTML = html; break;
    case Span::Start: body_->innerHTML = html + body_->innerHTML; break;
    case Span::End: body_->innerHTML += html; break;
    }
    // Recomputed from the whole body, which overwrites any innerText a test set by hand.
    body_->innerText = StripTags(body_->innerHTML);
    body_->pasted.push_back(html);
    return hr;
}

FakeBody::FakeBody(std::shared_ptr<CallLog> log, std::string label) : FakeObject(std::move(log), std::move(label)) {}

HRESULT FakeBody::get_id(BSTR* out) { return Give("id", out, std::u16string()); }
HRESULT FakeBody::get_tagName(BSTR* out) { return Give("tagName", out, std::u16string(u"BODY")); }
HRESULT FakeBody::get_innerHTML(BSTR* out) { return Give("innerHTML", out, innerHTML); }
HRESULT FakeBody::get_innerText(BSTR* out) { return Give("innerText", out, innerText); }
HRESULT FakeBody::toString(BSTR* out) { return Give("toString", out, std::u16string(u"[object HTMLBodyElement]")); }

// Each successful call makes a new range that covers the whole body. The range holds a reference
// to the body, so it stays usable after RemoveBody.
HRESULT FakeBody::createTextRange(ComPtr<com::IHTMLTxtRange>* range)
{
    if (!range) return com::E_POINTER;
    range->reset();
    const HRESULT hr = Enter("createTextRange");
    if (com::Failed(hr)) return hr;
    *range = com::MakeCom<FakeTxtRange>(SharedLog(), *this);
    return hr;
}

// Assigning the innerHTML field directly would leave innerText out of step; this keeps the two
// together.
void FakeBody::SetInnerHTML(std::u16string html)
{
    innerHTML = std::move(html);
    innerText = StripTags(innerHTML);
}

// ---- FakeDocument

FakeDocument::FakeDocument(std::shared_ptr<CallLog> log, std::string label)
    : FakeObject(std::move(log), std::move(label)),
      body_(com::MakeCom<FakeBody>(SharedLog(), "body")),
      formsCollection_(com::MakeCom<FakeCollection>(SharedLog(), "forms")),
      linksCollection_(com::MakeCom<FakeCollection>(SharedLog(), "links"))
{
}

HRESULT FakeDocument::get_body(ComPtr<com::IHTMLElement>* body) { return Give("body", body, body_); }

HRESULT FakeDocument::get_forms(ComPtr<com::IHTMLElementCollection>* forms)
{
    // The collection itself is kept, so switching the flag off again brings back the same forms.
    return Give("forms", forms, formsGiveNothing_ ? ComPtr<FakeCollection>() : formsCollection_);
}

HRESULT FakeDocument::get_links(ComPtr<com::IHTMLElementCollection>* links)
{
    return Give("links", links, linksGiveNothing_ ? ComPtr<FakeCollection>() : linksCollection_);
}

HRESULT FakeDocument::Load(com::IStream* stream)
{
    std::string bytes;
    if (stream) {
        char buffer[4096];
        for (;;) {
            com::ULONG got = 0;
            const HRESULT r = stream->Read(buffer, sizeof buffer, &got);
            // Appended before the status is checked, so bytes delivered along with a failure are
            // kept. A short read does not end the loop; only a failure or zero bytes does.
            bytes.append(buffer, got);
            if (com::Failed(r) || got == 0) break;
        }
    }
    // Logged after reading because the entry carries the byte count, so the stream is drained even
    // when Load is scripted to fail. A null stream logs 0 bytes and records an empty string.
    const HRESULT hr = Enter("Load", std::to_string(bytes.size()) + " bytes");
    loads.push_back(bytes);
    // The bytes are recorded whatever the status, but the callback runs only on success.
    if (com::Succeeded(hr) && OnLoad) OnLoad(bytes);
    return hr;
}

HRESULT FakeDocument::Save(com::IStream* stream, com::BOOL clearDirty)
{
    const HRESULT hr = Enter("Save", clearDirty ? "TRUE" : "FALSE");
    saveClearDirty.push_back(clearDirty);
    // Bytes are written before a scripted failure, as a document failing mid-save would.
    const std::string bytes = saveBytes ? *saveBytes : SavedForm();
    // Setting saveBytes to an empty string makes Save write nothing, whereas leaving it unset
    // writes SavedForm().
    if (stream && !bytes.empty()) {
        com::ULONG written = 0;
        const HRESULT w = stream->Write(bytes.data(), static_cast<com::ULONG>(bytes.size()), &written);
        // A failing stream takes precedence over the scripted status.
        if (com::Failed(w)) return w;
    }
    return hr;
}

HRESULT FakeDocument::InitNew()
{
    // Counted before Enter, so calls scripted to fail are included.
    ++initNews;
    return Enter("InitNew");
}

std::string FakeDocument::SavedForm() const
{
    return "<html><head></head><body>" + (body_ ? Utf8(body_->innerHTML) : std::string()) + "</body></html>";
}

ComPtr<FakeForm> FakeDocument::AddForm(std::u16string formName)
{
    // The label takes the size before the push, so the first form is form[0], matching Form(0).
    auto form = com::MakeCom<FakeForm>(SharedLog(), "form[" + std::to_string(formsCollection_->forms.size()) + "]",
                                       std::move(formName));
    formsCollection_->forms.push_back(form);
    return form;
}

ComPtr<FakeElement> FakeDocument::AddLink(std::u16string href, std::u16string tag)
{
    auto link =
        com::MakeCom<FakeElement>(SharedLog(), "link[" + std::to_string(linksCollection_->elements.size()) + "]",
                                  std::move(tag), std::u16string(), std::u16string(), std::u16string());
    // The address is stored in text; the three strings passed after the tag stay empty. The
    // collection and the caller share one element, so faults scripted on the returned pointer
    // affect what the page gives.
    link->text = std::move(href);
    linksCollection_->elements.push_back(link);
    return link;
}

}  // namespace navorin::test
