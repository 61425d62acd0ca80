/*
 * Provides two small dispatch interfaces and one object that implements both, for tests of queries
 * and lifetime. The object reports its end through a counter owned by the test.
 */
#pragma once

#include <navorin/com/ComObject.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Variant.h>

#include <set>
#include <string_view>

namespace navorin::test {

class IFoo : public com::IDispatch {
public:
    using Base = com::IDispatch;
    static constexpr com::IID iid{"unit.IFoo"};
    virtual int Foo() = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through the interface; it has to
    // be released.
    ~IFoo() = default;
};

class IBar : public com::IDispatch {
public:
    using Base = com::IDispatch;
    static constexpr com::IID iid{"unit.IBar"};
    virtual int Bar() = 0;

protected:
    ~IBar() = default;
};

// Two interfaces over one IDispatch; counts its destructions and can refuse
// interfaces by name.
class TwoFaces final : public com::ComObject<IFoo, IBar> {
public:
    TwoFaces(int& destroyed, std::set<std::string_view> refused = {})
        : destroyed_(destroyed), refused_(std::move(refused))
    {
    }

    int Foo() override { return 1; }
    int Bar() override { return 2; }
    com::HRESULT Invoke(com::DISPID, std::uint16_t, com::VARIANT*, com::EXCEPINFO*) override
    {
        return com::DISP_E_MEMBERNOTFOUND;
    }

protected:
    // Compares by name, so a refused set holds the name of an iid, such as IBar::iid.name.
    bool Offers(const com::IID& riid) const override { return !refused_.contains(riid.name); }

private:
    // Private, which keeps the object off the stack and out of a plain delete; the reference count
    // ends it.
    ~TwoFaces() override { ++destroyed_; }

    // The counter must outlive the object, because the destructor writes to it.
    int& destroyed_;
    std::set<std::string_view> refused_;
};

}  // namespace navorin::test
