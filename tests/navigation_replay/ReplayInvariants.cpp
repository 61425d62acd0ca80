#include "tests/navigation_replay/ReplayInvariants.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace browser::replay {

namespace {

using Fail = std::function<void(const std::string&)>;

// What one navigation raised, walked in order: its events once and in order, and
// a ready state that never goes back. Returns how many completions it raised.
int checkEvents(const ReplayHost& host, std::uint64_t n, const Fail& fail)
{
    int completed = 0;
    int complete2 = 0;
    int lastState = 0;
    for (const Seen& s : host.seen) {
        if (s.navigation != n) continue;
        // What BeforeNavigate2's handler sees is the state of the navigation before.
        const bool before = s.what == Seen::What::Event && s.event.kind == NavigationEvent::Kind::BeforeNavigate2;
        if (!before && s.state < lastState) {
            fail("the ready state went back from " + std::to_string(lastState) + " to " + std::to_string(s.state));
        }
        if (!before) lastState = std::max(lastState, s.state);
        if (s.what != Seen::What::Event) continue;
        if (completed > 0) fail("an event after its DocumentComplete");
        if (before && complete2 > 0) fail("BeforeNavigate2 after NavigateComplete2");
        if (s.event.kind == NavigationEvent::Kind::NavigateComplete2) ++complete2;
        if (s.event.kind == NavigationEvent::Kind::Completed) {
            ++completed;
            if (s.event.completed2 != (complete2 > 0)) fail("the completion misreports NavigateComplete2");
            if (!s.event.completed2) ++complete2;
        }
    }
    if (complete2 > 1) fail("NavigateComplete2 raised " + std::to_string(complete2) + " times");
    return completed;
}

// How it ended: once, with DocumentComplete unless it was cancelled or replaced.
void checkEnd(const ReplayHost& host, std::uint64_t n, int completed, const Fail& fail)
{
    const auto ends = host.ends.find(n);
    if (ends == host.ends.end()) {
        fail("it never ended");
        return;
    }
    if (ends->second.size() != 1) fail("it ended " + std::to_string(ends->second.size()) + " times");
    const NavigationEnd how = ends->second.front();
    const bool raisesCompletion = how != NavigationEnd::Cancelled && how != NavigationEnd::Replaced;
    if (completed != (raisesCompletion ? 1 : 0)) {
        fail("DocumentComplete raised " + std::to_string(completed) + " times for an end of kind " +
             std::to_string(static_cast<int>(how)));
    }
}

bool sameAddress(const QUrl& a, const QUrl& b) { return a.matches(b, QUrl::StripTrailingSlash | QUrl::RemoveFragment); }

bool raisedComplete2(const ReplayHost& host, std::uint64_t n, std::vector<NavigationEvent>::const_iterator until)
{
    return std::any_of(host.raised.begin(), until, [n](const NavigationEvent& e) {
        return e.navigation == n && (e.kind == NavigationEvent::Kind::NavigateComplete2 ||
                                     (e.kind == NavigationEvent::Kind::Completed && !e.completed2));
    });
}

// A document shown in place of a page of another address is the page a program
// now reads, so the program was told of it: the last NavigateComplete2 or
// DocumentComplete before it named its address (a blank page's announcement comes
// after its end), or its own follow, raised by the navigation it came under or one
// of its address. A navigation replaced after its NavigateComplete2 raises no
// DocumentComplete; the one that replaced it is answerable for what is shown then.
bool toldOf(const ReplayHost& host, const Shown& shown)
{
    const auto& raised = host.raised;
    const auto at = raised.begin() + static_cast<std::ptrdiff_t>(shown.raisedBefore);
    const auto lastTold = std::find_if(std::make_reverse_iterator(at), raised.rend(), [](const NavigationEvent& e) {
        return e.kind == NavigationEvent::Kind::NavigateComplete2 || e.kind == NavigationEvent::Kind::Completed;
    });
    if (!shown.url.isEmpty() && lastTold != raised.rend() && sameAddress(lastTold->url, shown.url)) return true;
    if (shown.navigation != 0) {
        const auto ends = host.ends.find(shown.navigation);
        if (ends != host.ends.end() && ends->second.back() == NavigationEnd::Replaced &&
            raisedComplete2(host, shown.navigation, raised.end())) {
            return true;
        }
    }
    for (auto e = at; e != raised.end(); ++e) {
        if (e->kind != NavigationEvent::Kind::Completed) continue;
        const bool its =
            (shown.navigation != 0 && e->navigation == shown.navigation) ||
            (!shown.url.isEmpty() && (sameAddress(e->url, shown.url) || sameAddress(e->failedUrl, shown.url)));
        if (its && raisedComplete2(host, e->navigation, e + 1)) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> brokenInvariants(const ReplayHost& host)
{
    std::vector<std::string> broken;
    for (const std::uint64_t n : host.begun) {
        const Fail fail = [&](const std::string& what) {
            broken.push_back("navigation " + std::to_string(n) + ": " + what);
        };
        const int completed = checkEvents(host, n, fail);
        // Loaded, and once more at most after its renderer ended under it.
        const auto loads =
            std::count_if(host.loads.begin(), host.loads.end(), [n](const auto& load) { return load.first == n; });
        if (loads > 2) fail("loaded " + std::to_string(loads) + " times");
        if (host.reloadedAfterCommit.contains(n)) fail("loaded again after its document had come");
        // A renderer that ends once under its first load, before its document, is
        // replaced: the load starts again in a new one.
        const auto ends = host.ends.find(n);
        const auto deaths = host.deathsInItsLoad.find(n);
        if (ends != host.ends.end() && ends->second.back() == NavigationEnd::RendererEnded && !host.committed(n) &&
            loads < 2 && deaths != host.deathsInItsLoad.end() && deaths->second == 1) {
            fail("one renderer death in its load ended it instead of starting it again");
        }
        checkEnd(host, n, completed, fail);
    }
    for (const Shown& s : host.shown) {
        if (!s.engineThere || s.afterRendererEnded || sameAddress(s.url, s.before)) continue;
        if (toldOf(host, s)) continue;
        broken.push_back("document " + s.doc.toStdString() + " shown at " + s.url.toString().toStdString() +
                         " in place of " + s.before.toString().toStdString() + " under navigation " +
                         std::to_string(s.navigation) + " without NavigateComplete2 and DocumentComplete after it");
    }
    return broken;
}

}  // namespace browser::replay
