#include "browser/webengine/PageBridge.h"

#include "browser/webengine/PageScripts.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>

namespace browser {

namespace {

// Calls made from handlers that run inside a wait nest; past this depth something
// is calling back into itself.
constexpr int kMaxDepth = 8;

QString key(const char* name) { return QString::fromLatin1(name); }

}  // namespace

struct PageBridge::Pending {
    bool done = false;
    com::HRESULT hr = com::S_OK;
    QVariant result;
    QString error;
    QEventLoop* loop = nullptr;

    void finish(com::HRESULT status, QVariant value, QString why)
    {
        if (done) return;
        done = true;
        hr = status;
        result = std::move(value);
        error = std::move(why);
        if (loop) loop->quit();
    }
};

PageBridge::PageBridge(QString token) : token_(std::move(token)) {}

void PageBridge::attach(QWebEnginePage* page) { page_ = page; }

void PageBridge::detach()
{
    detached_ = true;
    page_ = nullptr;
    failPending(com::RPC_E_DISCONNECTED, QStringLiteral("The browser control has been destroyed."));
}

void PageBridge::rendererTerminated()
{
    rendererDead_ = true;
    newGeneration({});
    failPending(com::E_PROCESS_ABORTED, QStringLiteral("The page's renderer process has ended."));
}

void PageBridge::rendererRecovering() { rendererDead_ = false; }

bool PageBridge::documentAnnounced(const QString& docId)
{
    if (docId == docId_) return false;
    newGeneration(docId);
    return true;
}

void PageBridge::newGeneration(const QString& docId)
{
    ++generation_;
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

PageBridge::Outcome PageBridge::roundTrip(const QString& script)
{
    auto self = shared_from_this();
    if (!page_) {
        return {detached_ ? com::RPC_E_DISCONNECTED : com::E_UNEXPECTED, {},
                QStringLiteral("The browser control has been destroyed.")};
    }
    if (depth_ >= kMaxDepth) {
        return {com::E_UNEXPECTED, {}, QStringLiteral("Calls into the page are nested too deeply.")};
    }
    ++roundTrips_;
    auto pending = std::make_shared<Pending>();
    pending_.push_back(pending);
    page_->runJavaScript(script, scripts::kWorldId,
                         [pending](const QVariant& result) { pending->finish(com::S_OK, result, {}); });
    if (!pending->done) {
        QEventLoop loop;
        pending->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        const auto seconds = std::chrono::duration<double>(timeout_).count();
        QObject::connect(&timer, &QTimer::timeout, &loop, [pending, seconds] {
            pending->finish(com::E_TIMEOUT, {},
                            QStringLiteral("The page did not answer within %1 s; its renderer may be hung.")
                                .arg(seconds));
        });
        timer.start(timeout_);
        ++depth_;
        // User input waits until the call is over: a click or a key handled in here
        // could start another automation step in the middle of this one. Timers,
        // queued signals and deferred deletes still run, so the page keeps loading
        // and the control can be destroyed (the call then fails, see detach()).
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        --depth_;
        pending->loop = nullptr;
    }
    std::erase_if(pending_, [&](const std::weak_ptr<Pending>& p) { return p.expired() || p.lock() == pending; });
    if (com::Failed(pending->hr)) return {pending->hr, {}, pending->error};
    if (pending->result.typeId() != QMetaType::QString) {
        return {com::E_FAIL, {}, QStringLiteral("The page gave no answer to the automation script.")};
    }
    QJsonParseError parseError{};
    const auto answer = QJsonDocument::fromJson(pending->result.toString().toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !answer.isObject()) {
        return {com::E_FAIL, {}, QStringLiteral("The page's answer could not be read: %1").arg(parseError.errorString())};
    }
    return {com::S_OK, answer.object(), {}};
}

PageBridge::Outcome PageBridge::call(const NodeHandle* target, QJsonObject request, bool writes)
{
    auto self = shared_from_this();
    if (detached_) return {com::RPC_E_DISCONNECTED, {}, QStringLiteral("The browser control has been destroyed.")};
    if (rendererDead_) {
        return {com::E_PROCESS_ABORTED, {},
                QStringLiteral("The page's renderer process has ended; navigate again to recover.")};
    }
    if (target && target->generation != generation_) {
        return {com::RPC_E_DISCONNECTED, {},
                QStringLiteral("The object belongs to a document that is no longer shown; read it again from "
                               "the current document.")};
    }
    if (writes) ++writes_;
    // 0, 1 and 2 (document, forms, links) name whatever the current document has;
    // other ids exist only in the document that handed them out.
    if (target && target->id >= 3 && !docId_.isEmpty()) request.insert(key("doc"), docId_);
    const auto generationBefore = generation_;

    Outcome raw = roundTrip(scripts::callSource(request));
    if (raw.ok() && raw.value.toObject().value(key("missing")).toBool()) {
        raw = roundTrip(scripts::installAndCallSource(token_, request));
    }
    if (!raw.ok()) return raw;
    const QJsonObject answer = raw.value.toObject();
    const QString doc = answer.value(key("doc")).toString();
    if (!doc.isEmpty() && doc != docId_) {
        if (docId_.isEmpty() && generation_ == generationBefore) {
            docId_ = doc;
        } else {
            newGeneration(doc);
        }
    }
    if (answer.value(key("stale")).toBool() || generation_ != generationBefore) {
        if (!answer.value(key("ok")).toBool() || (target && target->id >= 3)) {
            return {com::RPC_E_DISCONNECTED, {},
                    QStringLiteral("The object belongs to a document that is no longer shown; read it again from "
                                   "the current document.")};
        }
    }
    if (!answer.value(key("ok")).toBool()) {
        return {com::DISP_E_EXCEPTION, {}, answer.value(key("error")).toString()};
    }
    return {com::S_OK, answer.value(key("value")), {}};
}

std::optional<NodeKind> PageBridge::kindFromName(const QString& name)
{
    static const std::pair<const char16_t*, NodeKind> kinds[] = {
        {u"document", NodeKind::Document}, {u"collection", NodeKind::Collection}, {u"form", NodeKind::Form},
        {u"element", NodeKind::Element},   {u"input", NodeKind::Input},           {u"select", NodeKind::Select},
        {u"textarea", NodeKind::TextArea}, {u"body", NodeKind::Body},
    };
    for (const auto& [text, kind] : kinds) {
        if (name == QStringView(text)) return kind;
    }
    return std::nullopt;
}

const NodeFacts* PageBridge::remember(const QJsonObject& d)
{
    const auto kind = kindFromName(d.value(key("k")).toString());
    if (!kind) return nullptr;
    const int id = d.value(key("n")).toInt(-1);
    if (id < 0) return nullptr;
    NodeFacts& f = facts_[id];
    f.id = id;
    f.kind = *kind;
    f.tag = d.value(key("t")).toString();
    f.idAttr = d.value(key("i")).toString();
    f.name = d.value(key("m")).toString();
    f.value = d.value(key("v")).toString();
    f.text = d.value(key("s")).toString();
    f.length = d.value(key("l")).toInt();
    f.stamp = stamp();
    return &f;
}

const NodeFacts* PageBridge::cached(int id) const
{
    const auto it = facts_.find(id);
    return it == facts_.end() ? nullptr : &it->second;
}

PageBridge::Outcome PageBridge::facts(const NodeHandle& node, const NodeFacts** out)
{
    *out = nullptr;
    if (node.generation == generation_) {
        if (const NodeFacts* f = cached(node.id); f && f->stamp == stamp()) {
            *out = f;
            return {};
        }
    }
    const auto writesBefore = writes_;
    Outcome r = call(&node, QJsonObject{{key("op"), key("describe")}, {key("node"), node.id}}, false);
    if (!r.ok()) return r;
    const NodeFacts* f = remember(r.value.toObject());
    if (!f) return {com::E_FAIL, {}, QStringLiteral("The page described the element in a way that is not understood.")};
    if (writes_ != writesBefore) facts_[f->id].stamp = Stamp{};
    *out = f;
    return {};
}

PageBridge::Outcome PageBridge::members(const NodeHandle& collection, const std::vector<int>** out)
{
    *out = nullptr;
    if (collection.generation == generation_) {
        if (const auto it = members_.find(collection.id); it != members_.end() && it->second.stamp == stamp()) {
            *out = &it->second.ids;
            return {};
        }
    }
    const auto writesBefore = writes_;
    Outcome r = call(&collection, QJsonObject{{key("op"), key("items")}, {key("node"), collection.id}}, false);
    if (!r.ok()) return r;
    Members m;
    for (const QJsonValue& v : r.value.toArray()) {
        const NodeFacts* f = remember(v.toObject());
        if (!f) return {com::E_FAIL, {}, QStringLiteral("The page described an element in a way that is not understood.")};
        m.ids.push_back(f->id);
    }
    m.stamp = writes_ == writesBefore ? stamp() : Stamp{};
    if (writes_ != writesBefore) {
        for (int id : m.ids) facts_[id].stamp = Stamp{};
    }
    auto& slot = members_[collection.id];
    slot = std::move(m);
    *out = &slot.ids;
    return {};
}

}  // namespace browser
