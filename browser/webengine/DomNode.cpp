#include "browser/webengine/DomNode.h"

#include "browser/webengine/Messages.h"
#include "browser/webengine/PageScripts.h"
#include "browser/webengine/PageWire.h"
#include <navorin/com/ErrorInfo.h>

#include <QByteArray>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <new>

namespace browser {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }
QString text(const com::BSTR& s) { return QString::fromStdU16String(s); }
com::BSTR bstr(const QString& s) { return s.toStdU16String(); }

// Stands for any form, whose fields are read for the facts memberFactsOf gives it.
constexpr NodeHandle kAnyForm{0, kNodeFirstHandedOut, NodeKind::Form};

struct Offer {
    NodeKind kind;
    std::initializer_list<com::IID> iids;
};

bool offers(NodeKind kind, const com::IID& riid)
{
    using namespace com;
    static const Offer table[] = {
        {NodeKind::Document, {IHTMLDocument2::iid, IDocumentSelector::iid, IPersistStreamInit::iid}},
        {NodeKind::Collection, {IHTMLElementCollection::iid, IHTMLElementCollection2::iid}},
        {NodeKind::Form, {IHTMLElement::iid, IHTMLFormElement::iid, IHTMLElement2::iid}},
        {NodeKind::Element, {IHTMLElement::iid, IHTMLElement2::iid}},
        {NodeKind::Input, {IHTMLElement::iid, IHTMLInputElement::iid, IHTMLElement2::iid, IHTMLInputElement2::iid}},
        {NodeKind::Select, {IHTMLElement::iid, IHTMLSelectElement::iid, IHTMLElement2::iid, IHTMLSelectElement2::iid}},
        {NodeKind::TextArea, {IHTMLElement::iid, IHTMLTextAreaElement::iid, IHTMLElement2::iid}},
        {NodeKind::Body, {IHTMLElement::iid, IHTMLBodyElement::iid, IHTMLElement2::iid}},
        {NodeKind::Option, {IHTMLElement::iid, IHTMLOptionElement::iid, IHTMLElement2::iid}},
        {NodeKind::Button, {IHTMLElement::iid, IHTMLButtonElement::iid, IHTMLElement2::iid}},
        {NodeKind::TextRange, {IHTMLTxtRange::iid}},
    };
    if (riid == IUnknown::iid || riid == IDispatch::iid) return true;
    for (const Offer& o : table) {
        if (o.kind != kind) continue;
        for (const IID& iid : o.iids) {
            if (iid == riid) return true;
        }
    }
    return false;
}

}  // namespace

DomNode::DomNode(std::shared_ptr<PageBridge> bridge, NodeHandle handle, std::optional<NodeHandle> from)
    : bridge_(std::move(bridge)), handle_(handle), from_(from)
{
}

// Going through IHTMLDocument2 gives one fixed path to IDispatch among the many bases. It is a
// plain C++ cast and says nothing about the node being a document; Offers still decides that by
// kind.
com::ComPtr<com::IDispatch> DomNode::Dispatch(const com::ComPtr<DomNode>& node)
{
    return com::ComPtr<com::IDispatch>(static_cast<com::IHTMLDocument2*>(node.get()));
}

bool DomNode::Offers(const com::IID& riid) const { return offers(handle_.kind, riid); }

com::HRESULT DomNode::failWith(com::HRESULT status, const QString& description) const
{
    return com::Fail(status, bstr(description), messages::kSourceDocument);
}

com::ComPtr<DomNode> DomNode::nodeFor(const NodeFacts& facts) const
{
    return com::MakeCom<DomNode>(bridge_, NodeHandle{bridge_->generation(), facts.id, facts.kind}, handle_);
}

// Fails for every member id. The reason is given twice, in excepInfo when the caller passed one
// and through com::Fail, so callers of either habit find it. A result passed in is cleared first.
com::HRESULT DomNode::Invoke(com::DISPID dispIdMember, std::uint16_t, com::VARIANT* result, com::EXCEPINFO* excepInfo)
{
    bridge_->verifyThread("IDispatch::Invoke");
    if (result) com::VariantClear(result);
    const auto why = QString::fromUtf16(messages::kNoDocumentMember).arg(dispIdMember);
    if (excepInfo) {
        *excepInfo = com::EXCEPINFO{};
        excepInfo->bstrSource = messages::kSourceDocument;
        excepInfo->bstrDescription = bstr(why);
        excepInfo->scode = com::DISP_E_MEMBERNOTFOUND;
    }
    return com::Fail(com::DISP_E_MEMBERNOTFOUND, bstr(why), messages::kSourceDocument);
}

// --- document ---------------------------------------------------------------

com::HRESULT DomNode::get_body(com::ComPtr<com::IHTMLElement>* body)
{
    if (!body) return com::E_POINTER;
    body->reset();
    // The body is named, not fetched: each call on it finds the document's body
    // afresh, so reading it costs no round trip of its own. A document without a
    // body fails those calls.
    if (const auto refused = bridge_->check(&handle_); !refused.ok()) return fail(refused);
    // Runs only once the check has passed, so a refused call leaves the caches alone.
    bridge_->invalidateCaches();
    auto node = com::MakeCom<DomNode>(bridge_, NodeHandle{handle_.generation, kNodeBody, NodeKind::Body});
    *body = com::ComPtr<com::IHTMLElement>(static_cast<com::IHTMLElement*>(node.get()));
    return com::S_OK;
}

// Names the collection without listing it: get_length and item ask for the members later. The
// caches are invalidated here, so fetching the collection again is how a caller gets a fresh list.
// The node takes this document's generation, not the bridge's current one, and so stays tied to
// the document it came from.
com::HRESULT DomNode::get_forms(com::ComPtr<com::IHTMLElementCollection>* forms)
{
    if (!forms) return com::E_POINTER;
    bridge_->invalidateCaches();
    auto node = com::MakeCom<DomNode>(bridge_, NodeHandle{handle_.generation, kNodeForms, NodeKind::Collection});
    *forms = com::ComPtr<com::IHTMLElementCollection>(static_cast<com::IHTMLElementCollection*>(node.get()));
    return com::S_OK;
}

com::HRESULT DomNode::get_links(com::ComPtr<com::IHTMLElementCollection>* links)
{
    if (!links) return com::E_POINTER;
    bridge_->invalidateCaches();
    auto node = com::MakeCom<DomNode>(bridge_, NodeHandle{handle_.generation, kNodeLinks, NodeKind::Collection});
    *links = com::ComPtr<com::IHTMLElementCollection>(static_cast<com::IHTMLElementCollection*>(node.get()));
    return com::S_OK;
}

com::HRESULT DomNode::querySelector(const com::BSTR& selector, com::ComPtr<com::IHTMLElement>* element)
{
    if (!element) return com::E_POINTER;
    element->reset();
    const auto r =
        bridge_->call(&handle_, QJsonObject{{key("op"), key("query")}, {key("selector"), text(selector)}}, false);
    if (!r.ok()) return fail(r);
    if (r->value.isNull()) return com::S_OK;
    const NodeFacts* found = bridge_->remember(r->value.toArray(), 0, kAllFacts);
    if (!found) return com::S_OK;
    // Of no collection: a fact read again later is asked of the element alone.
    auto node = com::MakeCom<DomNode>(bridge_, NodeHandle{bridge_->generation(), found->id, found->kind});
    *element = com::ComPtr<com::IHTMLElement>(static_cast<com::IHTMLElement*>(node.get()));
    return com::S_OK;
}

namespace {

// What is left to read, to size the script; 0 when the stream cannot tell. Only
// a hint: a stream claiming more than it holds must not make us reserve it.
qsizetype bytesLeft(com::IStream& stream)
{
    com::STATSTG stat;
    std::uint64_t position = 0;
    if (com::Failed(stream.Stat(&stat)) || com::Failed(stream.Seek(0, com::STREAM_SEEK_CUR, &position))) return 0;
    // The position may lie at or past the end; without this test the unsigned subtraction below
    // would wrap to a huge number.
    if (position >= stat.cbSize) return 0;
    // The hint is capped at 256 MiB: a stream claiming 300 MiB from position 0 gives 256 MiB, one
    // of 10 MiB read up to 4 MiB gives 6 MiB.
    return static_cast<qsizetype>(std::min<std::uint64_t>(stat.cbSize - position, 256u << 20));
}

}  // namespace

com::HRESULT DomNode::Load(com::IStream* stream)
{
    if (!stream) return com::Fail(com::E_POINTER, messages::kNoStreamToLoad);
    // The whole stream is read before returning: the caller may free it right after.
    // Its text goes straight into the script as it is read, so no whole copy of
    // the bytes or of the decoded text is ever made.
    QString script;
    try {
        scripts::LoadSource source(bytesLeft(*stream));
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            com::ULONG got = 0;
            const com::HRESULT hr = stream->Read(buffer.data(), static_cast<com::ULONG>(buffer.size()), &got);
            if (com::Failed(hr)) return com::Fail(hr, messages::kStreamReadFailed);
            // The count is held to the buffer's size in case a stream reports more than it was
            // asked for. The bytes are appended before the end is tested, because a last short
            // read may return S_FALSE together with data.
            source.append(QByteArrayView(buffer.data(), std::min<qsizetype>(got, qsizetype(buffer.size()))));
            if (hr == com::S_FALSE || got == 0) break;
        }
        script = source.finish();
    } catch (const std::bad_alloc&) {
        return com::Fail(com::E_OUTOFMEMORY, messages::kDocumentTooLarge);
    }
    const auto r = bridge_->callPrebuilt(&handle_, script, true);
    if (!r.ok()) return fail(r);
    // Reached only when the page has taken the new document; the script's answer is passed on as a
    // string.
    bridge_->documentReplaced(r->value.toString());
    return com::S_OK;
}

// Fetches the whole document as text, then writes it as UTF-8 without a byte order mark. The
// clear-dirty argument is not used.
com::HRESULT DomNode::Save(com::IStream* stream, com::BOOL)
{
    if (!stream) return com::Fail(com::E_POINTER, messages::kNoStreamToSave);
    const auto r = bridge_->call(&handle_, QJsonObject{{key("op"), key("save")}}, false);
    if (!r.ok()) return fail(r);
    const QByteArray bytes = r->string().toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB is offered at a time, and the loop moves on by what the stream really
        // took: if it takes 600 KiB of the first chunk, the next write starts at 600 KiB.
        const auto chunk = static_cast<com::ULONG>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        com::ULONG written = 0;
        const com::HRESULT hr = stream->Write(bytes.constData() + done, chunk, &written);
        if (com::Failed(hr)) return com::Fail(hr, messages::kStreamWriteFailed);
        // A stream that reports success but takes nothing would keep this loop running forever, so
        // it counts as full.
        if (written == 0) return com::Fail(com::STG_E_MEDIUMFULL, messages::kStreamFull);
        done += written;
    }
    return com::S_OK;
}

// Takes the same path as Load, with a source to which nothing was appended.
com::HRESULT DomNode::InitNew()
{
    const auto r = bridge_->callPrebuilt(&handle_, scripts::LoadSource().finish(), true);
    if (!r.ok()) return fail(r);
    bridge_->documentReplaced(r->value.toString());
    return com::S_OK;
}

// --- collections and forms ----------------------------------------------------

unsigned DomNode::memberFacts() const { return memberFactsOf(handle_); }

unsigned DomNode::memberFactsOf(const NodeHandle& container)
{
    // What the automation reads of each member: a form's name and id, a link's
    // address, a field's id, tag and name, an option's value, text and state.
    // Values and texts of fields are read one by one.
    if (container.kind == NodeKind::Collection && container.id >= kNodeFirstHandedOut) {
        return kValue | kLabel | kChecked;
    }
    switch (container.id) {
    case kNodeForms: return kName | kIdAttr;
    case kNodeLinks: return kText;
    default: return kIdAttr | kTag | kName;
    }
}

// Asks for the facts along with the ids, so a caller that counts and then walks the members can be
// served from the cache.
com::HRESULT DomNode::get_length(std::int32_t* length)
{
    if (!length) return com::E_POINTER;
    *length = 0;
    const auto ids = bridge_->members(handle_, memberFacts());
    if (!ids.ok()) return fail(ids);
    *length = static_cast<std::int32_t>(ids->size());
    return com::S_OK;
}

com::HRESULT DomNode::item(const com::VARIANT& name, const com::VARIANT& index, com::ComPtr<com::IDispatch>* result)
{
    if (!result) return com::E_POINTER;
    result->reset();
    if (name.vt != com::VT_I4 && name.vt != com::VT_BSTR) {
        return com::Fail(com::E_INVALIDARG, messages::kItemArgument);
    }
    const NodeFacts* found = nullptr;
    if (name.vt == com::VT_I4 && handle_.id == kNodeForms && !bridge_->holdsMembers(handle_, memberFacts())) {
        // A form taken by its position is taken to be read, and what a form is read
        // for is most often a walk of its fields: they come in the same round trip,
        // as they do with a form found by its name.
        const auto form = bridge_->named(handle_, QString(), name.lVal, memberFactsOf(kAnyForm));
        if (!form.ok()) return fail(form);
        found = form.value();
    } else if (name.vt == com::VT_I4) {
        const auto ids = bridge_->members(handle_, memberFacts());
        if (!ids.ok()) return fail(ids);
        if (name.lVal >= 0 && static_cast<std::size_t>(name.lVal) < ids->size()) {
            found = bridge_->cached((*ids.value())[static_cast<std::size_t>(name.lVal)]);
        }
    } else if (!name.bstrVal.empty()) {
        // Several members of one name give the index-th of them (the first by
        // default) rather than a sub-collection.
        const int wanted = index.vt == com::VT_I4 ? index.lVal : 0;
        const auto named = bridge_->find(handle_, text(name.bstrVal), wanted);
        if (!named.ok()) return fail(named);
        found = named.value();
    }
    if (found) *result = Dispatch(nodeFor(*found));
    return com::S_OK;
}

com::HRESULT DomNode::namedItemOr(const com::BSTR& name, std::int32_t otherwise, com::ComPtr<com::IDispatch>* result)
{
    if (!result) return com::E_POINTER;
    result->reset();
    // What a member found by its name is found for is a walk of its own members (a
    // form's fields): they come in the same round trip.
    const auto found = bridge_->named(handle_, text(name), otherwise, memberFactsOf(kAnyForm));
    if (!found.ok()) return fail(found);
    if (found.value()) *result = Dispatch(nodeFor(*found.value()));
    return com::S_OK;
}

com::HRESULT DomNode::submit()
{
    const auto r = bridge_->call(&handle_, QJsonObject{{key("op"), key("submit")}, {key("node"), handle_.id}}, true);
    return r.ok() ? com::S_OK : fail(r);
}

// --- elements -----------------------------------------------------------------

Result<const NodeFacts*> DomNode::factsOf(unsigned wanted)
{
    if (from_ && from_->generation == bridge_->generation()) {
        const NodeFacts* known = bridge_->cached(handle_.id);
        if (!known || !known->holds(wanted, bridge_->stamp())) {
            // A member read for more than its container's own facts is read whole,
            // as are its fellow members: what a form's fields are read for next
            // (type, value, state) then comes in this one round trip.
            auto members = bridge_->members(*from_, memberFactsOf(*from_) | kAllFacts | wanted);
            if (!members.ok()) return std::move(members).failure();
        }
        if (const NodeFacts* f = bridge_->cached(handle_.id); f && f->holds(wanted, bridge_->stamp())) return f;
    }
    return bridge_->facts(handle_, wanted);
}

com::HRESULT DomNode::readFact(Fact fact, FactField field, com::BSTR* out)
{
    if (!out) return com::E_POINTER;
    out->clear();
    const auto facts = factsOf(fact);
    if (!facts.ok()) return fail(facts);
    *out = bstr(facts.value()->*field);
    return com::S_OK;
}

com::HRESULT DomNode::readFlag(com::VARIANT_BOOL* out)
{
    if (!out) return com::E_POINTER;
    *out = com::VARIANT_FALSE;
    const auto facts = factsOf(kChecked);
    if (!facts.ok()) return fail(facts);
    *out = facts.value()->checked ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return com::S_OK;
}

com::HRESULT DomNode::get_id(com::BSTR* id) { return readFact(kIdAttr, &NodeFacts::idAttr, id); }

// A node's tag never changes, so any description of it will do.
com::HRESULT DomNode::get_tagName(com::BSTR* tagName) { return readFact(kTag, &NodeFacts::tag, tagName); }

// Asks the page on every call, unlike readFact, which can be answered from the cache.
com::HRESULT DomNode::readProperty(const char* what, com::BSTR* out)
{
    if (!out) return com::E_POINTER;
    out->clear();
    const auto r = bridge_->call(
        &handle_, QJsonObject{{key("op"), key("read")}, {key("node"), handle_.id}, {key("what"), key(what)}}, false);
    if (!r.ok()) return fail(r);
    *out = bstr(r->string());
    return com::S_OK;
}

com::HRESULT DomNode::get_innerHTML(com::BSTR* html) { return readProperty("innerHTML", html); }

// A member's text is read with its fellow members' (a page's links, say); the
// body's, which may be long, comes by itself.
com::HRESULT DomNode::get_innerText(com::BSTR* text)
{
    if (from_ && (handle_.kind == NodeKind::Element || handle_.kind == NodeKind::Button)) {
        return readFact(kLabel, &NodeFacts::label, text);
    }
    return readProperty("innerText", text);
}

com::HRESULT DomNode::toString(com::BSTR* out) { return readFact(kText, &NodeFacts::text, out); }

com::HRESULT DomNode::get_name(com::BSTR* name) { return readFact(kName, &NodeFacts::name, name); }

com::HRESULT DomNode::get_value(com::BSTR* value) { return readFact(kValue, &NodeFacts::value, value); }

com::HRESULT DomNode::put_value(const com::BSTR& value)
{
    const auto r = bridge_->call(
        &handle_, QJsonObject{{key("op"), key("setValue")}, {key("node"), handle_.id}, {key("value"), text(value)}},
        true);
    if (!r.ok()) return fail(r);
    // The answer to setValue describes the field after the change; remembering it keeps the cache
    // from serving the old value.
    bridge_->remember(r->value.toArray(), 0, kAllFacts);
    return com::S_OK;
}

// --- clicks, checked states, options -------------------------------------------

com::HRESULT DomNode::click()
{
    const auto r = bridge_->call(&handle_, QJsonObject{{key("op"), key("click")}, {key("node"), handle_.id}}, true);
    return r.ok() ? com::S_OK : fail(r);
}

com::HRESULT DomNode::get_type(com::BSTR* type) { return readFact(kType, &NodeFacts::type, type); }

com::HRESULT DomNode::get_checked(com::VARIANT_BOOL* checked) { return readFlag(checked); }

com::HRESULT DomNode::write(const char* op, const char* what, com::VARIANT_BOOL on)
{
    const auto r = bridge_->call(
        &handle_, QJsonObject{{key("op"), key(op)}, {key("node"), handle_.id}, {key(what), on != com::VARIANT_FALSE}},
        true);
    if (!r.ok()) return fail(r);
    bridge_->remember(r->value.toArray(), 0, kAllFacts);
    return com::S_OK;
}

com::HRESULT DomNode::put_checked(com::VARIANT_BOOL checked) { return write("setChecked", "checked", checked); }

// The options are the select's own node read as a collection, so that naming them
// costs no round trip.
com::HRESULT DomNode::get_options(com::ComPtr<com::IHTMLElementCollection>* options)
{
    if (!options) return com::E_POINTER;
    options->reset();
    if (const auto refused = bridge_->check(&handle_); !refused.ok()) return fail(refused);
    auto node = com::MakeCom<DomNode>(bridge_, NodeHandle{handle_.generation, handle_.id, NodeKind::Collection});
    *options = com::ComPtr<com::IHTMLElementCollection>(static_cast<com::IHTMLElementCollection*>(node.get()));
    return com::S_OK;
}

com::HRESULT DomNode::get_text(com::BSTR* text) { return readFact(kLabel, &NodeFacts::label, text); }

com::HRESULT DomNode::get_selected(com::VARIANT_BOOL* selected) { return readFlag(selected); }

com::HRESULT DomNode::put_selected(com::VARIANT_BOOL selected) { return write("setSelected", "selected", selected); }

// --- body and text range ------------------------------------------------------

com::HRESULT DomNode::createTextRange(com::ComPtr<com::IHTMLTxtRange>* range)
{
    bridge_->verifyThread("IHTMLBodyElement::createTextRange");
    if (!range) return com::E_POINTER;
    if (handle_.generation != bridge_->generation()) {
        range->reset();
        return com::Fail(com::RPC_E_DISCONNECTED, messages::kStale);
    }
    auto node = com::MakeCom<DomNode>(bridge_, NodeHandle{handle_.generation, handle_.id, NodeKind::TextRange});
    *range = com::ComPtr<com::IHTMLTxtRange>(static_cast<com::IHTMLTxtRange*>(node.get()));
    return com::S_OK;
}

// Changes only this object's state; the page hears of it when pasteHTML sends the position. Any
// nonzero value means the start.
com::HRESULT DomNode::collapse(com::VARIANT_BOOL start)
{
    bridge_->verifyThread("IHTMLTxtRange::collapse");
    range_ = start != com::VARIANT_FALSE ? RangeState::Start : RangeState::End;
    return com::S_OK;
}

com::HRESULT DomNode::pasteHTML(const com::BSTR& html)
{
    const char* where = range_ == RangeState::Whole ? "replace" : range_ == RangeState::Start ? "start" : "end";
    const auto r = bridge_->call(&handle_,
                                 QJsonObject{{key("op"), key("paste")},
                                             {key("node"), handle_.id},
                                             {key("where"), key(where)},
                                             {key("html"), text(html)}},
                                 true);
    if (!r.ok()) return fail(r);
    // After replacing everything the range stands at the end, so a second paste adds to the first
    // instead of wiping it out. A failed paste returns earlier and leaves the range as it was.
    if (range_ == RangeState::Whole) range_ = RangeState::End;
    return com::S_OK;
}

}  // namespace browser
