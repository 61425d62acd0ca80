#include "browser/webengine/PageBridge.h"

#include "browser/control/NestedWait.h"
#include "browser/webengine/EngineCallback.h"
#include "browser/webengine/Messages.h"
#include "browser/webengine/PageScripts.h"

#include <QAbstractEventDispatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>

#include <algorithm>
#include <bit>
#include <utility>

namespace browser {

namespace {

// How many documents shown before are remembered, to know their late answers.
constexpr std::size_t kRetiredKept = 8;

QLatin1StringView key(const char* name) { return QLatin1StringView(name); }

}  // namespace

struct PageBridge::Pending {
    bool done = false;
    com::HRESULT hr = com::S_OK;
    QVariant result;
    QString error;
    NestedWait* wait = nullptr;

    void finish(com::HRESULT status, QVariant value, QString why)
    {
        if (done) return;
        done = true;
        hr = status;
        result = std::move(value);
        error = std::move(why);
        if (wait) wait->finish();
    }
};

PageBridge::PageBridge(QString token) : token_(std::move(token)) {}

void PageBridge::attach(QWebEnginePage* page)
{
    page_ = page;
    // The page may change itself whenever the program's event loop runs: nothing
    // brought from it before is trusted after. Its own waits for an answer are the
    // exception, as nothing of the program's reads the page meanwhile.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, page, [weak = weak_from_this()] {
            if (const auto self = weak.lock(); self && self->waiting_ == 0) ++self->writes_;
        });
    }
}

void PageBridge::detach()
{
    detached_ = true;
    page_ = nullptr;
    failPending(com::RPC_E_DISCONNECTED, QString::fromUtf16(messages::kDestroyed));
}

void PageBridge::rendererTerminated()
{
    rendererDead_ = true;
    rendererHung_ = false;
    newGeneration({});
    failPendingOfEndedRenderer();
}

void PageBridge::failPendingOfEndedRenderer()
{
    failPending(com::E_PROCESS_ABORTED, QString::fromUtf16(messages::kRendererEnded));
}

void PageBridge::rendererAnswered()
{
    rendererDead_ = false;
    rendererHung_ = false;
}

void PageBridge::setDialogOpen(bool open)
{
    // A call already waiting goes on once the dialog is closed: the renderer
    // answers it then (its deadline is held meanwhile, see roundTrip).
    dialogOpen_ = open;
}

bool PageBridge::documentAnnounced(const QString& docId)
{
    if (docId == docId_) return false;
    // A call sent before the document was replaced would be answered as stale, if
    // at all: the engine drops the answers of a document it has let go.
    if (!docId_.isEmpty()) failPending(com::RPC_E_DISCONNECTED, QString::fromUtf16(messages::kStale));
    // Nothing was known of the document shown (it had not announced itself yet, or
    // its renderer had ended and taken the old references): this names it, and
    // what was handed out for it since stays good.
    if (docId_.isEmpty()) {
        docId_ = docId;
        return true;
    }
    newGeneration(docId);
    return true;
}

void PageBridge::newGeneration(const QString& docId)
{
    ++generation_;
    // Only a document known to have replaced it retires the one before: when the
    // document shown is unknown, the one before may still be it.
    if (!docId_.isEmpty() && !docId.isEmpty()) {
        retired_.push_back(docId_);
        if (retired_.size() > kRetiredKept) retired_.pop_front();
    }
    // A document shown again (from the history's cache) is current once more.
    std::erase(retired_, docId);
    docId_ = docId;
    facts_.clear();
    members_.clear();
}

void PageBridge::failPending(com::HRESULT hr, const QString& why)
{
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& weak : pending) {
        if (auto p = weak.lock()) p->finish(hr, {}, why);
    }
}

Result<PageBridge::Answer> PageBridge::roundTrip(const QString& script)
{
    auto self = shared_from_this();
    if (!page_) return Failure(detached_ ? com::RPC_E_DISCONNECTED : com::E_UNEXPECTED, messages::kDestroyed);
    // Calls made from handlers that run inside a wait nest.
    if (NestedWait::tooDeep()) return Failure(com::E_UNEXPECTED, messages::kNestedTooDeeply);
    // Only a page dialog's handler runs inside the engine's own callback.
    if (EngineCallback::active()) {
        return Failure(com::RPC_E_CANTCALLOUT_ININPUTSYNCCALL, messages::kInsideEngineCallback);
    }
    ++roundTrips_;
    auto pending = std::make_shared<Pending>();
    pending_.push_back(pending);
    NestedWait wait(timeout_);
    // A dialog shown inside the engine's callback holds every answer until it is
    // closed; that time is the person's, not the renderer's.
    wait.holdWhile([] { return EngineCallback::active(); });
    pending->wait = &wait;
    page_->runJavaScript(script, scripts::kWorldId,
                         [pending](const QVariant& result) { pending->finish(com::S_OK, result, {}); });
    // The control may be destroyed in here: the call then fails, see detach().
    ++waiting_;
    const NestedWait::End end = wait.run();
    --waiting_;
    pending->wait = nullptr;
    if (end == NestedWait::End::TimedOut) {
        const auto seconds = std::chrono::duration<double>(timeout_).count();
        pending->finish(com::E_TIMEOUT, {}, QString::fromUtf16(messages::kNoAnswerWithin).arg(seconds));
    } else if (end == NestedWait::End::TooDeep) {
        pending->finish(com::E_UNEXPECTED, {}, QString::fromUtf16(messages::kNestedTooDeeply));
    }
    std::erase_if(pending_, [&](const std::weak_ptr<Pending>& p) { return p.expired() || p.lock() == pending; });
    if (pending->hr == com::E_TIMEOUT && !dialogOpen_) rendererHung_ = true;
    if (com::Failed(pending->hr)) return Failure(pending->hr, std::move(pending->error));
    rendererAnswered();
    // The answer is its JSON text, or that and a long text beside it.
    std::optional<QString> text;
    QString json;
    if (pending->result.typeId() == QMetaType::QString) {
        json = pending->result.toString();
    } else if (pending->result.typeId() == QMetaType::QVariantList) {
        const QVariantList pair = pending->result.toList();
        if (pair.size() == 2 && pair[0].typeId() == QMetaType::QString && pair[1].typeId() == QMetaType::QString) {
            json = pair[0].toString();
            text = pair[1].toString();
        }
    }
    if (json.isNull()) return Failure(com::E_FAIL, messages::kNoAnswer);
    pending->result.clear();
    QJsonParseError parseError{};
    const auto answer = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !answer.isObject()) {
        return Failure(com::E_FAIL, QString::fromUtf16(messages::kAnswerUnreadable).arg(parseError.errorString()));
    }
    if (text && !answer.object().value(key("raw")).toBool()) {
        return Failure(com::E_FAIL, messages::kAnswerWithUnannouncedText);
    }
    return Answer{answer.object(), std::move(text)};
}

Result<> PageBridge::check(const NodeHandle* target) const
{
    thread_.verify("PageBridge::check");
    if (detached_) return Failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    if (rendererDead_) return Failure(com::E_PROCESS_ABORTED, messages::kRendererEndedNavigateAgain);
    if (dialogOpen_) return Failure(com::E_TIMEOUT, messages::kDialogOpen);
    if (target && target->generation != generation_) return Failure(com::RPC_E_DISCONNECTED, messages::kStale);
    return {};
}

Result<PageBridge::Answer> PageBridge::call(const NodeHandle* target, QJsonObject request, bool writes)
{
    thread_.verify("PageBridge::call");
    // The document, its forms and its links name whatever the current document
    // has; the body and the ids handed out are those of the document that gave them.
    if (target && target->id >= kNodeBody && !docId_.isEmpty()) request.insert(key("doc"), docId_);
    auto answer = send(target, scripts::callSource(request), writes);
    if (!writes && answer.ok() && answer->text && answer->text->contains(QChar(QChar::ReplacementCharacter))) {
        return exactly(target, std::move(request), std::move(answer).value());
    }
    return answer;
}

Result<PageBridge::Answer> PageBridge::exactly(const NodeHandle* target, QJsonObject request, Answer arrived)
{
    // A long text comes unchecked, and a lone surrogate in it arrives as U+FFFD: a
    // text holding that character is checked where it was made, which keeps it for
    // this (see rawText in PageModule.js).
    QJsonObject recheck{{key("op"), key("recheck")}};
    if (const QJsonValue doc = request.value(key("doc")); !doc.isUndefined()) recheck.insert(key("doc"), doc);
    const auto generationBefore = generation_;
    auto checked = send(target, scripts::callSource(recheck), false);
    if (!checked.ok()) return std::move(checked).failure();
    if (generation_ != generationBefore) return Failure(com::RPC_E_DISCONNECTED, messages::kStale);
    const QJsonObject verdict = checked->value.toObject();
    if (verdict.value(key("kept")).toBool()) {
        if (const QJsonValue text = verdict.value(key("text")); text.isString()) arrived.text = text.toString();
        return arrived;
    }
    // Let go meanwhile: read again, checked before it is sent.
    request.insert(key("exact"), true);
    return send(target, scripts::callSource(request), false);
}

Result<PageBridge::Answer> PageBridge::callPrebuilt(const NodeHandle* target, const QString& script, bool writes)
{
    thread_.verify("PageBridge::callPrebuilt");
    if (target && target->id >= kNodeBody) return Failure(com::E_INVALIDARG, messages::kPrebuiltOnDocumentOnly);
    return send(target, script, writes);
}

Result<PageBridge::Answer> PageBridge::send(const NodeHandle* target, const QString& script, bool writes)
{
    auto self = shared_from_this();
    if (auto refused = check(target); !refused.ok()) return std::move(refused).failure();
    if (writes) ++writes_;
    const auto generationBefore = generation_;
    Result<Answer> raw = roundTrip(script);
    if (raw.ok() && raw->value.toObject().value(key("missing")).toBool()) {
        raw = roundTrip(scripts::installBeforeSource(token_, script));
    }
    return settle(std::move(raw), target, generationBefore);
}

Result<PageBridge::Answer> PageBridge::settle(Result<Answer> raw, const NodeHandle* target,
                                              std::uint64_t generationBefore)
{
    if (!raw.ok()) return raw;
    const QJsonObject answer = raw->value.toObject();
    const QString doc = answer.value(key("doc")).toString();
    // Sent before the document was replaced, answered by the one replaced: of
    // neither the caller's document nor the one shown now.
    if (!doc.isEmpty() && doc != docId_ && std::find(retired_.begin(), retired_.end(), doc) != retired_.end()) {
        return Failure(com::RPC_E_DISCONNECTED, messages::kStale);
    }
    if (!doc.isEmpty() && doc != docId_) {
        if (docId_.isEmpty() && generation_ == generationBefore) {
            docId_ = doc;
        } else {
            newGeneration(doc);
        }
    }
    if (answer.value(key("stale")).toBool() || generation_ != generationBefore) {
        if (!answer.value(key("ok")).toBool() || (target && target->id >= kNodeBody)) {
            return Failure(com::RPC_E_DISCONNECTED, messages::kStale);
        }
    }
    if (!answer.value(key("ok")).toBool()) return Failure(com::DISP_E_EXCEPTION, answer.value(key("error")).toString());
    return Answer{answer.value(key("value")), std::move(raw).value().text};
}

std::optional<NodeKind> PageBridge::kindFromCode(int code)
{
    switch (code) {
    case kKindDocument: return NodeKind::Document;
    case kKindCollection: return NodeKind::Collection;
    case kKindForm: return NodeKind::Form;
    case kKindElement: return NodeKind::Element;
    case kKindInput: return NodeKind::Input;
    case kKindSelect: return NodeKind::Select;
    case kKindTextArea: return NodeKind::TextArea;
    case kKindBody: return NodeKind::Body;
    case kKindOption: return NodeKind::Option;
    case kKindButton: return NodeKind::Button;
    default: return std::nullopt;
    }
}

const NodeFacts* PageBridge::remember(const QJsonArray& d, qsizetype at, unsigned facts)
{
    const qsizetype size = 2 + std::popcount(facts);
    if (at < 0 || d.size() - at < size) return nullptr;
    const auto kind = kindFromCode(d.at(at + 1).toInt(-1));
    if (!kind) return nullptr;
    const int id = d.at(at).toInt(-1);
    if (id < 0) return nullptr;
    NodeFacts& f = facts_[id];
    const Stamp now = stamp();
    f.known = (f.stamp == now ? f.known : f.known & kTag) | facts;
    f.id = id;
    f.kind = *kind;
    f.stamp = now;
    qsizetype next = at + 2;
    for (const auto& [fact, slot] : {std::pair{kTag, &NodeFacts::tag}, std::pair{kIdAttr, &NodeFacts::idAttr},
                                     std::pair{kName, &NodeFacts::name}, std::pair{kValue, &NodeFacts::value},
                                     std::pair{kText, &NodeFacts::text}, std::pair{kType, &NodeFacts::type}}) {
        if (facts & fact) f.*slot = d.at(next++).toString();
    }
    if (facts & kChecked) f.checked = d.at(next++).toBool();
    if (facts & kLabel) f.label = d.at(next++).toString();
    return &f;
}

const NodeFacts* PageBridge::cached(int id) const
{
    const auto it = facts_.find(id);
    return it == facts_.end() ? nullptr : &it->second;
}

Result<const NodeFacts*> PageBridge::facts(const NodeHandle& node, unsigned wanted)
{
    thread_.verify("PageBridge::facts");
    if (node.generation == generation_) {
        if (const NodeFacts* f = cached(node.id); f && f->holds(wanted, stamp())) return f;
    }
    const auto writesBefore = writes_;
    const unsigned asked = kAllFacts | wanted;
    auto r =
        call(&node,
             QJsonObject{{key("op"), key("describe")}, {key("node"), node.id}, {key("facts"), static_cast<int>(asked)}},
             false);
    if (!r.ok()) return std::move(r).failure();
    return rememberWhole(r->value.toArray(), writesBefore, asked);
}

Result<const NodeFacts*> PageBridge::rememberWhole(const QJsonArray& description, std::uint64_t writesBefore,
                                                   unsigned facts)
{
    const NodeFacts* f = remember(description, 0, facts);
    if (!f) return Failure(com::E_FAIL, messages::kNotUnderstood);
    // Something was written meanwhile: what was read may already be out of date.
    if (writes_ != writesBefore) facts_[f->id].stamp = Stamp{};
    return f;
}

bool PageBridge::holdsMembers(const NodeHandle& collection, unsigned wanted) const
{
    if (collection.generation != generation_) return false;
    const auto it = members_.find(collection.id);
    return it != members_.end() && it->second.stamp == stamp() && (it->second.facts & wanted) == wanted;
}

Result<const std::vector<int>*> PageBridge::members(const NodeHandle& collection, unsigned wanted)
{
    thread_.verify("PageBridge::members");
    if (collection.generation == generation_) {
        if (const auto it = members_.find(collection.id); it != members_.end() && it->second.stamp == stamp()) {
            if ((it->second.facts & wanted) == wanted) return &it->second.ids;
            wanted |= it->second.facts;
        }
    }
    const auto writesBefore = writes_;
    auto r = call(
        &collection,
        QJsonObject{{key("op"), key("items")}, {key("node"), collection.id}, {key("facts"), static_cast<int>(wanted)}},
        false);
    if (!r.ok()) return std::move(r).failure();
    return rememberMembers(collection.id, r->value.toArray(), writesBefore, wanted);
}

Result<const std::vector<int>*> PageBridge::rememberMembers(int container, const QJsonArray& all,
                                                            std::uint64_t writesBefore, unsigned facts)
{
    const qsizetype size = 2 + std::popcount(facts);
    if (all.size() % size != 0) return Failure(com::E_FAIL, messages::kNotUnderstood);
    Members m;
    m.facts = facts;
    m.ids.reserve(static_cast<std::size_t>(all.size() / size));
    for (qsizetype at = 0; at < all.size(); at += size) {
        const NodeFacts* f = remember(all, at, facts);
        if (!f) return Failure(com::E_FAIL, messages::kNotUnderstood);
        m.ids.push_back(f->id);
    }
    m.stamp = writes_ == writesBefore ? stamp() : Stamp{};
    if (writes_ != writesBefore) {
        for (int id : m.ids) facts_[id].stamp = Stamp{};
    }
    auto& slot = members_[container];
    slot = std::move(m);
    return &slot.ids;
}

Result<const NodeFacts*> PageBridge::named(const NodeHandle& collection, const QString& name, int otherwise,
                                           unsigned inner)
{
    thread_.verify("PageBridge::named");
    const auto writesBefore = writes_;
    auto r = call(&collection,
                  QJsonObject{{key("op"), key("named")},
                              {key("node"), collection.id},
                              {key("name"), name},
                              {key("otherwise"), otherwise},
                              {key("facts"), static_cast<int>(kAllFacts)},
                              {key("inner"), static_cast<int>(inner)}},
                  false);
    if (!r.ok()) return std::move(r).failure();
    if (r->value.isNull()) return nullptr;
    const QJsonObject answer = r->value.toObject();
    auto found = rememberWhole(answer.value(key("node")).toArray(), writesBefore, kAllFacts);
    if (!found.ok()) return found;
    const int id = found.value()->id;
    if (const QJsonValue own = answer.value(key("members")); !own.isNull()) {
        if (auto ids = rememberMembers(id, own.toArray(), writesBefore, inner); !ids.ok()) {
            return std::move(ids).failure();
        }
        members_[id].ahead = true;
    }
    return cached(id);
}

Result<const NodeFacts*> PageBridge::find(const NodeHandle& collection, const QString& name, int index)
{
    thread_.verify("PageBridge::find");
    if (collection.generation == generation_) {
        const auto it = members_.find(collection.id);
        if (it != members_.end() && it->second.stamp == stamp() &&
            (it->second.facts & (kIdAttr | kName)) == (kIdAttr | kName)) {
            for (int id : it->second.ids) {
                const NodeFacts* f = cached(id);
                if (!f || (f->idAttr != name && f->name != name) || index-- != 0) continue;
                // Members brought ahead came for a walk; one looked up among them is
                // read alone (its value, next), so it alone is described whole.
                if (it->second.ahead) return facts(NodeHandle{generation_, f->id, f->kind}, kAllFacts);
                return f;
            }
            return nullptr;
        }
    }
    const auto writesBefore = writes_;
    auto r = call(
        &collection,
        QJsonObject{{key("op"), key("find")}, {key("node"), collection.id}, {key("name"), name}, {key("index"), index}},
        false);
    if (!r.ok()) return std::move(r).failure();
    if (r->value.isNull()) return nullptr;
    return rememberWhole(r->value.toArray(), writesBefore, kAllFacts);
}

}  // namespace browser
