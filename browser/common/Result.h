#pragma once

#include <navorin/com/HResult.h>

#include <QString>
#include <QtGlobal>

#include <type_traits>
#include <utility>
#include <variant>

namespace browser {

// A call that failed: its status and the sentence the person is shown. It turns
// into a Result of any value, so a failure is handed up unchanged.
struct [[nodiscard]] Failure {
    Failure(com::HRESULT hr, QString why) : status(hr), description(std::move(why)) {}
    Failure(com::HRESULT hr, const char16_t* why) : Failure(hr, QString::fromUtf16(why)) {}
    com::HRESULT status;
    QString description;
};

// What a call of the backend or of the print room gives back: its status, the
// description of a failure and, on success, its value. Dropping one unread fails
// the build, so no status is lost on the way up. Result<> carries no value, only
// whether the call may go on.
template <typename T = std::monostate>
class [[nodiscard]] Result {
public:
    // Successes.
    Result() { static_assert(std::is_same_v<T, std::monostate>, "only Result<> succeeds without a value"); }
    // Implicit, so that `return value;` is a success.
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : status_(failure.status), description_(std::move(failure.description))
    {
        Q_ASSERT(com::Failed(status_));
    }

    bool ok() const { return com::Succeeded(status_); }
    com::HRESULT status() const { return status_; }
    const QString& description() const { return description_; }
    // The same failure, for a Result of another value.
    Failure failure() &&
    {
        Q_ASSERT(!ok());
        return {status_, std::move(description_)};
    }

    const T& value() const&
    {
        Q_ASSERT(ok());
        return value_;
    }
    T value() &&
    {
        Q_ASSERT(ok());
        return std::move(value_);
    }
    // The value's members; for a value that is a pointer, its target's.
    auto operator->() const
    {
        Q_ASSERT(ok());
        if constexpr (std::is_pointer_v<T>) {
            return value_;
        } else {
            return &value_;
        }
    }

private:
    com::HRESULT status_ = com::S_OK;
    QString description_;
    T value_{};
};

}  // namespace browser
