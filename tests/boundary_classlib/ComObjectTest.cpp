/*
 * Checks reference counting and interface queries of COM objects held through ComPtr, using
 * TwoFaces, an object with two interfaces. Each object adds one to a counter when it is destroyed,
 * so a test sees a leaked or doubled release as a wrong count. Where the count is read after a
 * block, the block makes the pointers let go first.
 */
#include "ComTestObjects.h"

#include <navorin/com/Stream.h>

#include <gtest/gtest.h>

#include <utility>

namespace navorin::test {
namespace {

using com::ComPtr;
using com::IDispatch;
using com::IUnknown;

// The checks here do not stop the test: after a failed query the caller receives an empty pointer
// and goes on.
template <typename U, typename T>
ComPtr<U> Query(const ComPtr<T>& p)
{
    ComPtr<U> out;
    EXPECT_EQ(p.As(&out), com::S_OK);
    EXPECT_TRUE(out);
    return out;
}

class ComObjectTest : public testing::Test {
protected:
    // Objects keep a reference to this counter, so they must be gone before the fixture is.
    int destroyed = 0;
};

TEST_F(ComObjectTest, EveryInterfaceGivesOneIdentity)
{
    {
        const ComPtr<IFoo> foo(com::MakeCom<TwoFaces>(destroyed));
        const ComPtr<IBar> bar = Query<IBar>(foo);
        EXPECT_EQ(bar->Bar(), 2);
        EXPECT_EQ(Query<IFoo>(bar)->Foo(), 1);
        EXPECT_EQ(Query<IFoo>(bar), foo);

        // COM identifies an object by its IUnknown pointer. IFoo and IBar each bring an IDispatch
        // of their own, yet a query from either must end at the same address.
        const ComPtr<IUnknown> identity = Query<IUnknown>(foo);
        EXPECT_EQ(Query<IUnknown>(bar), identity);
        EXPECT_EQ(Query<IUnknown>(Query<IDispatch>(foo)), identity);
        EXPECT_EQ(Query<IUnknown>(Query<IDispatch>(bar)), identity);
        EXPECT_EQ(Query<IUnknown>(identity), identity);
        EXPECT_EQ(Query<IDispatch>(foo), Query<IDispatch>(bar));
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComObjectTest, RefusedOrForeignInterfaceGivesNoInterfaceAndNull)
{
    {
        const ComPtr<IFoo> foo(com::MakeCom<TwoFaces>(destroyed, std::set<std::string_view>{IBar::iid.name}));
        // Starts as a non-null address, so that the null seen afterwards proves the refused query
        // cleared it.
        void* raw = &destroyed;
        EXPECT_EQ(foo->QueryInterface(IBar::iid, &raw), com::E_NOINTERFACE);
        EXPECT_EQ(raw, nullptr);

        raw = &destroyed;
        EXPECT_EQ(foo->QueryInterface(com::IStream::iid, &raw), com::E_NOINTERFACE);
        EXPECT_EQ(raw, nullptr);

        EXPECT_EQ(foo->QueryInterface(IFoo::iid, nullptr), com::E_POINTER);

        ComPtr<IBar> bar(nullptr);
        EXPECT_EQ(foo.As(&bar), com::E_NOINTERFACE);
        EXPECT_FALSE(bar);
        EXPECT_TRUE(Query<IFoo>(foo));
    }
    // A refused query took no reference: the object still goes with its last owner.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComObjectTest, QueryOfEmptyReferenceIsEmptyAndSucceeds)
{
    // Holds an object at first, so that the query has something to release.
    ComPtr<IBar> out(com::MakeCom<TwoFaces>(destroyed));
    const ComPtr<IFoo> empty;
    EXPECT_EQ(empty.As(&out), com::S_OK);
    EXPECT_FALSE(out);
    EXPECT_EQ(destroyed, 1) << "the reference the result held was released";
    EXPECT_EQ(empty.As<IBar>(nullptr), com::E_POINTER);
}

TEST_F(ComObjectTest, ObjectGoesExactlyWithItsLastReference)
{
    // After the query a, b and c hold one reference each. Resetting a leaves two, moving b into d
    // changes nothing, clearing d leaves only c, and clearing c ends the object.
    ComPtr<IFoo> a(com::MakeCom<TwoFaces>(destroyed));
    ComPtr<IFoo> b = a;
    ComPtr<IBar> c = Query<IBar>(a);
    a.reset();
    EXPECT_EQ(destroyed, 0);
    ComPtr<IFoo> d = std::move(b);
    EXPECT_FALSE(b);
    b = nullptr;
    EXPECT_EQ(destroyed, 0);
    d = ComPtr<IFoo>();
    EXPECT_EQ(destroyed, 0);
    c = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComObjectTest, AssignmentReleasesTheOldObjectAndKeepsTheNew)
{
    // A second counter tells which of the two objects was destroyed.
    int otherDestroyed = 0;
    ComPtr<IFoo> a(com::MakeCom<TwoFaces>(destroyed));
    ComPtr<IFoo> b(com::MakeCom<TwoFaces>(otherDestroyed));
    a = b;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a, b);
    b.reset();
    EXPECT_EQ(otherDestroyed, 0);
    ComPtr<IFoo> c;
    c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(otherDestroyed, 0);
    c.reset();
    EXPECT_EQ(otherDestroyed, 1);
}

TEST_F(ComObjectTest, SelfAssignmentKeepsTheReference)
{
    {
        ComPtr<IFoo> a(com::MakeCom<TwoFaces>(destroyed));
        ComPtr<IFoo>& alias = a;
        // The object has a single reference here, so an assignment that released the old pointer
        // before taking the new one would destroy it.
        a = alias;
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Foo(), 1);
        a = std::move(alias);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Foo(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComObjectTest, AddRefAndReleaseReportTheCount)
{
    // A new object starts with a count of zero, unlike one from a ComPtr, so the first AddRef
    // reports 1. The Release that reports 0 has destroyed it, and neither pointer may be used
    // after that.
    auto* raw = new TwoFaces(destroyed);
    IFoo* foo = raw;
    EXPECT_EQ(foo->AddRef(), 1u);
    EXPECT_EQ(foo->AddRef(), 2u);
    EXPECT_EQ(foo->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(foo->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace navorin::test
