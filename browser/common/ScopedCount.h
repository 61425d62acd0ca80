#pragma once

#include <QPointer>

namespace browser {

// Counts one activity of its owner (a delivery, a print command) for as long as the
// activity lasts, and says whether the owner outlived it: an activity may destroy
// its owner, whose count then goes with it.
template <typename Owner>
class ScopedCount {
public:
    ScopedCount(Owner* owner, int Owner::*count) : owner_(owner), count_(count) { ++(owner->*count_); }
    ~ScopedCount()
    {
        if (owner_) --(owner_.data()->*count_);
    }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

    bool ownerAlive() const { return !owner_.isNull(); }

private:
    QPointer<Owner> owner_;
    int Owner::*count_;
};

}  // namespace browser
