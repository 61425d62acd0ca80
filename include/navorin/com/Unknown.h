#pragma once

/// @file
/// Counted interfaces, their identities, and the one owner of a reference.

#include <navorin/Export.h>
#include <navorin/com/HResult.h>

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace com {

/// A reference count, and the byte counts of streams.
using ULONG = std::uint32_t;

/// One identity per interface type. Interfaces name themselves; the name is unique
/// within the boundary, so comparing names is comparing identities.
struct NAVORIN_EXPORT IID {
    /// The interface's own name, which is its identity.
    std::string_view name;
    friend constexpr bool operator==(const IID&, const IID&) = default;
};

/// The identity of interface I.
template <typename I>
constexpr const IID& IidOf() noexcept
{
    return I::iid;
}

/// The root of every interface: asking an object for another of its interfaces, and
/// its reference count.
class NAVORIN_EXPORT IUnknown {
public:
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IUnknown"};

    /// Asks the object for interface riid. On success *object holds one counted
    /// reference of the asked interface; on
    /// failure it is null.
    virtual HRESULT QueryInterface(const IID& riid, void** object) = 0;
    /// Takes one more reference and returns the new count.
    virtual ULONG AddRef() = 0;
    /// Gives one back and returns the count left; at 0 the object is gone.
    virtual ULONG Release() = 0;

protected:
    /// Made only as part of an object.
    IUnknown() = default;
    /// Copied only as part of an object.
    IUnknown(const IUnknown&) = default;
    /// Assigned only as part of an object.
    IUnknown& operator=(const IUnknown&) = default;
    ~IUnknown() = default;  // objects go away through Release only
};

/// The one owner of counted references: nothing else calls AddRef or Release.
template <typename T>
class ComPtr {
public:
    /// Empty.
    ComPtr() noexcept = default;
    /// Empty, so that nullptr converts.
    ComPtr(std::nullptr_t) noexcept {}
    /// Takes a new reference to p.
    explicit ComPtr(T* p) noexcept : p_(p)
    {
        if (p_) p_->AddRef();
    }
    /// Shares other's object, with a reference of its own.
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
    /// Takes other's reference over, leaving other empty.
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    /// Shares the object of a reference to a derived interface.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.get()))
    {
    }
    /// Gives its reference back.
    ~ComPtr() { reset(); }

    /// Shares other's object, giving back the one it held.
    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).swap(*this);
        return *this;
    }
    /// Takes other's reference over, giving back the one it held.
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).swap(*this);
        return *this;
    }
    /// Gives its reference back and is empty.
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    /// Adopts a reference that the caller already owns (a fresh object, or an out
    /// parameter of QueryInterface).
    static ComPtr Adopt(T* p) noexcept
    {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    /// Gives its reference back and is empty.
    void reset() noexcept
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    /// Exchanges the two references, counting nothing.
    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    /// The object, uncounted, or null; valid while this reference lasts.
    T* get() const noexcept { return p_; }
    /// The object's members.
    T* operator->() const noexcept { return p_; }
    /// The object itself.
    T& operator*() const noexcept { return *p_; }
    /// Whether it holds an object.
    explicit operator bool() const noexcept { return p_ != nullptr; }

    /// Queries the object for interface U. An empty reference gives S_OK and an
    /// empty result, as the boundary promises.
    template <typename U>
    HRESULT As(ComPtr<U>* out) const
    {
        if (!out) return E_POINTER;
        if (!p_) {
            out->reset();
            return S_OK;
        }
        void* raw = nullptr;
        const HRESULT hr = p_->QueryInterface(IidOf<U>(), &raw);
        // Assigned last, so that asking a reference into itself works.
        *out = Succeeded(hr) ? ComPtr<U>::Adopt(static_cast<U*>(raw)) : ComPtr<U>();
        return hr;
    }

    /// Whether both hold the same object (or both none).
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    /// Whether it holds none.
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace com
