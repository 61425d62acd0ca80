/*
 * Checks how COM result codes turn into exceptions. The message table covers the text of
 * EOleSysError: the trimmed description, else a text for the code, else the code in hex. The other
 * tests drive OleCheck and IntfCheck, which return success codes and throw on failures, taking the
 * description from the thread's error information. That information is used up by a failing check,
 * so each test starts and ends with it cleared.
 */
#include <navorin/classlib/OleError.h>
#include <navorin/com/ErrorInfo.h>
#include <navorin/com/HResult.h>

#include <gtest/gtest.h>

#include <string>

namespace navorin::test {
namespace {

using classlib::EIntfCastError;
using classlib::EOleSysError;
using classlib::UnicodeString;
using namespace std::string_literals;

struct MessageCase {
    UnicodeString description;
    com::HRESULT code;
    UnicodeString expected;
};

// The cast to an unsigned type shows a failure code in its usual form, such as 80004005, rather
// than as a negative number.
void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << testing::PrintToString(c.description) << " " << std::hex << static_cast<std::uint32_t>(c.code);
}

class OleErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(OleErrorMessage, FollowsTrimAndFallbackRules)
{
    const MessageCase& c = GetParam();
    // The static function and the constructed exception are held to the same text, so the two
    // cannot drift apart.
    EXPECT_EQ(EOleSysError::MessageFor(c.description, c.code), c.expected);
    const EOleSysError error(c.description, c.code);
    EXPECT_EQ(error.Message(), c.expected);
    EXPECT_EQ(error.ErrorCode(), c.code);
}

// Dots, blanks and control characters are cut from the end until another character is met, so
// "Closing (paren).)" stays whole and the dot in "1.2" is not touched. Leading blanks stay. If
// nothing is left, the code supplies the text, and a code without one is written as eight
// upper-case hex digits: 0x2A becomes "OLE error 0000002A".
INSTANTIATE_TEST_SUITE_P(Table, OleErrorMessage,
                         testing::Values(MessageCase{u"Bad thing.  \r\n", com::E_FAIL, u"Bad thing"},
                                         MessageCase{u"Bad thing", com::E_FAIL, u"Bad thing"},
                                         MessageCase{u"Version 1.2 broke. It did...", com::E_FAIL,
                                                     u"Version 1.2 broke. It did"},
                                         MessageCase{u"  leading blanks stay", com::E_FAIL, u"  leading blanks stay"},
                                         MessageCase{u"Tabs and bells\t\a\x1f", com::E_FAIL, u"Tabs and bells"},
                                         MessageCase{u"Dots and blanks . . .", com::E_FAIL, u"Dots and blanks"},
                                         MessageCase{u"Closing (paren).)", com::E_FAIL, u"Closing (paren).)"},
                                         MessageCase{u"Échec grave.", com::E_FAIL, u"Échec grave"},
                                         MessageCase{u"...", com::E_FAIL, u"Unspecified error"},
                                         MessageCase{u"", com::E_FAIL, u"Unspecified error"},
                                         MessageCase{u" \r\n", com::E_NOINTERFACE, u"No such interface supported"},
                                         MessageCase{u"", com::E_ACCESSDENIED, u"Access is denied"},
                                         MessageCase{u"", com::DISP_E_EXCEPTION, u"Exception occurred"},
                                         MessageCase{u"", com::MakeHResult(0x80041234u), u"OLE error 80041234"},
                                         MessageCase{u".\r\n", com::MakeHResult(0x8004ABCDu), u"OLE error 8004ABCD"},
                                         MessageCase{u"", com::MakeHResult(0x0000002Au), u"OLE error 0000002A"}));

class OleCheckTest : public testing::Test {
protected:
    // Error information belongs to the thread, not to the fixture, so what one test leaves would
    // reach the next.
    void SetUp() override { com::ClearErrorInfo(); }
    void TearDown() override { com::ClearErrorInfo(); }
};

TEST_F(OleCheckTest, SuccessCodesReturnTheirValue)
{
    // Success is the top bit being clear, so S_FALSE and 0x00040000 pass through with their value
    // kept.
    for (const com::HRESULT hr : {com::S_OK, com::S_FALSE, com::MakeHResult(0x00040000u)}) {
        EXPECT_EQ(classlib::OleCheck(hr), hr);
        EXPECT_NO_THROW(classlib::IntfCheck(hr));
    }
}

TEST_F(OleCheckTest, TakesTheThreadErrorInformationOnce)
{
    com::SetErrorInfo(com::ErrorInfo{u"Document is busy. \r\n", u"Doc.Source", u"help.chm", 77});
    try {
        classlib::OleCheck(com::E_ACCESSDENIED);
        // Reached only when nothing was thrown; without it a check that returned quietly would
        // pass the test.
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), u"Document is busy");
        EXPECT_EQ(e.ErrorCode(), com::E_ACCESSDENIED);
        EXPECT_EQ(e.Source(), u"Doc.Source");
        EXPECT_EQ(e.HelpFile(), u"help.chm");
        EXPECT_EQ(e.HelpContext(), 77u);
        EXPECT_STREQ(e.what(), "Document is busy");
    }
    // The failed check has taken the information, so a later failure cannot report it again.
    EXPECT_FALSE(com::GetErrorInfo().has_value());

    try {
        // The same code as before, now with no information: the message falls back to the text for
        // the code, and source, help file and context are empty.
        classlib::OleCheck(com::E_ACCESSDENIED);
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), u"Access is denied");
        EXPECT_EQ(e.Source(), u"");
        EXPECT_EQ(e.HelpFile(), u"");
        EXPECT_EQ(e.HelpContext(), 0u);
    }
}

TEST_F(OleCheckTest, FailHelperFeedsTheDescription)
{
    try {
        // The description and source given to Fail reach the exception through the thread's error
        // information, while OleCheck itself gets only the code.
        classlib::OleCheck(com::Fail(com::E_FAIL, u"Échec.", u"src"));
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), u"Échec");
        EXPECT_EQ(e.Source(), u"src");
        // Split after the escape because "c" is a hex digit and would be read as part of it. The
        // two bytes are the UTF-8 form of É, U+00C9.
        EXPECT_EQ(std::string(e.what()), "\xC3\x89"
                                         "chec");
    }
}

TEST_F(OleCheckTest, IntfCheckRaisesTheCastErrorForNoInterface)
{
    // The cast error has a fixed message and does not use this description, yet the check must
    // still remove it, or a later failure would report it.
    com::SetErrorInfo(com::ErrorInfo{u"stale", {}, {}, 0});
    try {
        classlib::IntfCheck(com::E_NOINTERFACE);
        FAIL() << "no exception";
    } catch (const EOleSysError&) {
        // This handler stands first, so a cast error derived from EOleSysError would end here and
        // fail as well.
        FAIL() << "COM error instead of the cast error";
    } catch (const EIntfCastError& e) {
        EXPECT_EQ(e.Message(), u"Interface not supported");
    }
    EXPECT_FALSE(com::GetErrorInfo().has_value());
}

TEST_F(OleCheckTest, IntfCheckRaisesTheComErrorForOtherFailures)
{
    try {
        // No error information is set, so the message comes from the code alone.
        classlib::IntfCheck(com::E_POINTER);
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), com::E_POINTER);
        EXPECT_EQ(e.Message(), u"Invalid pointer");
    }
}

}  // namespace
}  // namespace navorin::test
