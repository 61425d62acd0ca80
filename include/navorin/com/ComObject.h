#pragma once

/// @file
/// The implementation side of an interface: counting and QueryInterface, once.

#include <navorin/com/Unknown.h>

#include <atomic>
#include <tuple>
#include <type_traits>

namespace com {

namespace detail {

// Walks from I through its declared bases (I::Base ... IUnknown) looking for riid.
template <typename I>
bool CastTo(I* p, const IID& riid, void** object)
{
    if (riid == IidOf<I>()) {
        *object = p;
        return true;
    }
    if constexpr (!std::is_same_v<I, IUnknown>) {
        using Base = typename I::Base;
        return CastTo<Base>(static_cast<Base*>(p), riid, object);
    }
    return false;
}

}  // namespace detail

/// Reference counting and QueryInterface for a class implementing Interfaces...
/// The first interface answers for IUnknown, which gives the object one identity.
template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    /// Answers for IUnknown and for each of Interfaces and their bases, unless Offers() refuses.
    HRESULT QueryInterface(const IID& riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!Offers(riid)) return E_NOINTERFACE;
        if (riid == IUnknown::iid) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            (void)(detail::CastTo<Interfaces>(static_cast<Interfaces*>(this), riid, object) || ...);
        }
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    /// Takes one more reference; safe from any thread.
    ULONG AddRef() override { return ++refs_; }
    /// Gives one back; the last one deletes the object.
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    /// Made as the base of an implementation, with no reference yet: see MakeCom.
    ComObject() = default;
    /// Run by the last Release.
    virtual ~ComObject() = default;
    /// Lets an object refuse an interface of its static list at run time.
    virtual bool Offers(const IID&) const { return true; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    std::atomic<ULONG> refs_{0};
};

/// Makes a new object owned by the returned reference.
template <typename T, typename... Args>
ComPtr<T> MakeCom(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace com
