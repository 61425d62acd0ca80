#pragma once

#include <navorin/Export.h>
#include <navorin/com/HResult.h>

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace com {

using ULONG = std::uint32_t;

// One identity per interface type. Interfaces name themselves; the name is unique
// within the boundary, so comparing names is comparing identities.
struct NAVORIN_EXPORT IID {
    std::string_view name;
    friend constexpr bool operator==(const IID&, const IID&) = default;
};

template <typename I>
constexpr const IID& IidOf() noexcept
{
    return I::iid;
}

class NAVORIN_EXPORT IUnknown {
public:
    static constexpr IID iid{"IUnknown"};

    // On success *object holds one counted reference of the asked interface; on
    // failure it is null.
    virtual HRESULT QueryInterface(const IID& riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    IUnknown() = default;
    IUnknown(const IUnknown&) = default;
    IUnknown& operator=(const IUnknown&) = default;
    ~IUnknown() = default;  // objects go away through Release only
};

// The one owner of counted references: nothing else calls AddRef or Release.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) noexcept : p_(p)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.get()))
    {
    }
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    // Adopts a reference that the caller already owns (a fresh object, or an out
    // parameter of QueryInterface).
    static ComPtr Adopt(T* p) noexcept
    {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    void reset() noexcept
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Queries the object for interface U. An empty reference gives S_OK and an
    // empty result, as the boundary promises.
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

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace com
