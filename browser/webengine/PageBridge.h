#pragma once

#include "browser/common/Result.h"
#include "browser/webengine/PageWire.h"
#include "browser/webengine/ThreadCheck.h"
#include <navorin/com/HResult.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QWebEnginePage;

namespace browser {

enum class NodeKind { Document, Collection, Form, Element, Input, Select, TextArea, Body, TextRange, Option, Button };

// What a reference to a page node carries: it stays valid only while the page
// shows the document of its generation.
struct NodeHandle {
    std::uint64_t generation = 0;
    int id = 0;
    NodeKind kind = NodeKind::Element;
};

// When cached facts were true: same document, and since then nothing written
// through the bridge and no fresh read of the document begun.
struct Stamp {
    std::uint64_t generation = 0;
    std::uint64_t writes = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct NodeFacts {
    int id = 0;
    NodeKind kind = NodeKind::Element;
    // The facts held, of Fact; a tag, which never changes, outlives the stamp.
    unsigned known = 0;
    QString tag;
    // Volatile facts, good while stamp is current.
    QString idAttr;
    QString name;
    QString value;
    QString text;
    QString type;
    bool checked = false;
    QString label;
    Stamp stamp;
    bool holds(unsigned facts, const Stamp& now) const
    {
        const unsigned current = stamp == now ? known : (known & kTag);
        return (current & facts) == facts;
    }
};

// The synchronous wire to the page's isolated world. Chromium runs the page in
// another process, so every answer is a round trip; this class waits for it,
// bounds the wait, and fails at once when the renderer or the page goes away.
// It is shared by every reference handed out, so it outlives the backend and then
// answers that the control has been destroyed.
class PageBridge : public std::enable_shared_from_this<PageBridge> {
public:
    // What a call brought back: its JSON value, or for a long text the page sent
    // beside its JSON, that text (then value is null).
    struct Answer {
        QJsonValue value;
        std::optional<QString> text;
        QString string() const { return text ? *text : value.toString(); }
    };

    explicit PageBridge(QString token);

    // Lifetime, driven by the backend.
    void attach(QWebEnginePage* page);
    void detach();
    bool attached() const { return !page_.isNull(); }

    // Page state, driven by the backend's signals.
    void rendererTerminated();
    bool rendererDead() const { return rendererDead_; }
    // A call has timed out since the renderer last answered.
    bool rendererHung() const { return rendererHung_; }
    // The renderer gave a sign of life (an answer or a document of its own).
    void rendererAnswered();
    void failPending(com::HRESULT hr, const QString& why);
    // Calls sent to a renderer that has ended, while the page lives on in another.
    void failPendingOfEndedRenderer();
    // A document announced itself (DocumentCreation); true when it is a new one.
    bool documentAnnounced(const QString& docId);
    // A load ended without its document naming itself (its answer came too late,
    // or held no name): the document known before is not the one shown, and the
    // first answer from now on names the new one.
    void documentUnknown() { newGeneration({}); }
    // Load replaced the document in place: same page, new nodes.
    void documentReplaced(const QString& docId) { newGeneration(docId); }
    // A dialog of the page is shown to a person: the renderer answers nothing
    // until it is closed.
    void setDialogOpen(bool open);

    // A read of the document's forms, links or body starts afresh, and so does any
    // read after the program's event loop has run: the page may have changed
    // itself since anything was brought from it.
    void invalidateCaches()
    {
        thread_.verify("PageBridge::invalidateCaches");
        ++writes_;
    }

    // For a node's calls that need no round trip: they too take calls on one thread only.
    void verifyThread(const char* call) const { thread_.verify(call); }

    // Whether a call on target could be made now; the failure it would meet if not.
    Result<> check(const NodeHandle* target) const;
    // One request; the target's generation is checked first. writes drops the caches.
    Result<Answer> call(const NodeHandle* target, QJsonObject request, bool writes);
    // As call, for a request whose script the caller built (scripts::LoadSource), so
    // that a long text goes into a script once and is never copied into a request.
    // The script names no document, so target must be the document itself (or
    // its forms or links).
    Result<Answer> callPrebuilt(const NodeHandle* target, const QString& script, bool writes);

    // Facts, from the cache when it holds them, else the whole node fetched (and
    // cached) in one round trip, with any wanted beyond a whole description.
    Result<const NodeFacts*> facts(const NodeHandle& node, unsigned wanted);
    // All members of a collection or form, with the facts wanted and those the
    // collection's own reads take, in one round trip.
    Result<const std::vector<int>*> members(const NodeHandle& collection, unsigned wanted);
    // Whether members would answer from the cache, without a round trip.
    bool holdsMembers(const NodeHandle& collection, unsigned wanted) const;
    // The first member whose name is name, else the one at position otherwise (null
    // when neither is), described whole, with its own members' facts inner.
    Result<const NodeFacts*> named(const NodeHandle& collection, const QString& name, int otherwise, unsigned inner);
    // The index-th member whose id or name is name (null when none): from the
    // cached members when they hold both, else asked of the page alone.
    Result<const NodeFacts*> find(const NodeHandle& collection, const QString& name, int index);
    const NodeFacts* cached(int id) const;
    // Records the node described at position at of a flat answer: id, kind, then
    // one entry for each of facts.
    const NodeFacts* remember(const QJsonArray& descriptors, qsizetype at, unsigned facts);

    std::uint64_t generation() const { return generation_; }
    // The document shown, as it named itself; empty while it has not.
    const QString& docId() const { return docId_; }
    Stamp stamp() const { return Stamp{generation_, writes_}; }
    std::uint64_t roundTrips() const { return roundTrips_; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    QString token() const { return token_; }

    static std::optional<NodeKind> kindFromCode(int code);

private:
    struct Pending;
    // What the page answered: the whole JSON object, and a text beside it.
    Result<Answer> roundTrip(const QString& script);
    // One script on target: the checks before it, the module installed when missing.
    Result<Answer> send(const NodeHandle* target, const QString& script, bool writes);
    // What an answer says of the document it came from, and its value or failure.
    Result<Answer> settle(Result<Answer> raw, const NodeHandle* target, std::uint64_t generationBefore);
    // The long text of request's answer arrived, with a lone surrogate in it exact.
    Result<Answer> exactly(const NodeHandle* target, QJsonObject request, Answer arrived);
    Result<const NodeFacts*> rememberWhole(const QJsonArray& description, std::uint64_t writesBefore, unsigned facts);
    Result<const std::vector<int>*> rememberMembers(int container, const QJsonArray& all, std::uint64_t writesBefore,
                                                    unsigned facts);
    void newGeneration(const QString& docId);

    ThreadCheck thread_;
    QString token_;
    QPointer<QWebEnginePage> page_;
    bool detached_ = false;
    bool rendererDead_ = false;
    bool dialogOpen_ = false;
    bool rendererHung_ = false;
    std::chrono::milliseconds timeout_{30000};
    std::uint64_t generation_ = 1;
    QString docId_;
    // Documents shown before docId_, newest last.
    std::deque<QString> retired_;
    std::uint64_t writes_ = 0;
    // Round trips waiting for their answer, nested ones included.
    int waiting_ = 0;
    std::uint64_t roundTrips_ = 0;
    std::vector<std::weak_ptr<Pending>> pending_;
    std::unordered_map<int, NodeFacts> facts_;
    struct Members {
        std::vector<int> ids;
        unsigned facts = 0;
        Stamp stamp;
        // Brought with their container by named, for a walk of it.
        bool ahead = false;
    };
    std::unordered_map<int, Members> members_;
};

}  // namespace browser
