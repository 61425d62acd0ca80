/*
 * Checks how a VARIANT marks an omitted argument and what clearing does to the value it holds. A
 * counter raised when the test object is destroyed shows when the last reference goes.
 */
#include "ComTestObjects.h"

#include <gtest/gtest.h>

namespace navorin::test {
namespace {

using com::VARIANT;

TEST(Variant, MissingIsParamNotFoundError)
{
    const VARIANT missing = VARIANT::Missing();
    EXPECT_EQ(missing.vt, com::VT_ERROR);
    EXPECT_EQ(missing.scode, com::DISP_E_PARAMNOTFOUND);
    EXPECT_TRUE(missing.IsMissing());

    // Type and code must both fit: another error code, an empty value, and the same number held as
    // an integer do not count as missing.
    VARIANT otherError = VARIANT::Missing();
    otherError.scode = com::E_FAIL;
    EXPECT_FALSE(otherError.IsMissing());
    EXPECT_FALSE(VARIANT{}.IsMissing());
    EXPECT_FALSE(VARIANT::I4(static_cast<std::int32_t>(com::DISP_E_PARAMNOTFOUND)).IsMissing());
}

TEST(Variant, ClearReleasesHeldDispatchAndEmpties)
{
    int destroyed = 0;
    VARIANT v = VARIANT::Dispatch(com::ComPtr<IFoo>(com::MakeCom<TwoFaces>(destroyed)));
    ASSERT_EQ(v.vt, com::VT_DISPATCH);
    // Copying takes a reference of its own, so the object lasts until both variants are cleared.
    VARIANT copy = v;
    com::VariantClear(&v);
    EXPECT_EQ(v.vt, com::VT_EMPTY);
    EXPECT_FALSE(v.pdispVal);
    EXPECT_EQ(destroyed, 0) << "the copy holds its own reference";
    com::VariantClear(&copy);
    EXPECT_EQ(destroyed, 1);
    // A null pointer is accepted and ignored.
    com::VariantClear(nullptr);
}

TEST(Variant, ClearEmptiesStringValue)
{
    VARIANT v = VARIANT::Str(u"name");
    com::VariantClear(&v);
    EXPECT_EQ(v.vt, com::VT_EMPTY);
    EXPECT_TRUE(v.bstrVal.empty());
}

}  // namespace
}  // namespace navorin::test
