#pragma once

namespace browser {

// Chromium runs none of its own tasks while one of them is on the stack, and a
// signal, a script's answer or a dialog of the engine reaches us inside one. An
// event loop nested in there waits in vain for any page's answer, so code the
// engine calls marks itself, and what would wait for a page (an event handler, a
// call) is held back or refused while a mark is on the stack.
class EngineCallback {
public:
    EngineCallback() { ++depth_; }
    ~EngineCallback() { --depth_; }
    EngineCallback(const EngineCallback&) = delete;
    EngineCallback& operator=(const EngineCallback&) = delete;

    // Some engine callback is on this thread's stack.
    static bool active() { return depth_ > 0; }

private:
    static thread_local int depth_;
};

}  // namespace browser
