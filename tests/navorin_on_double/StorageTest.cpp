/*
 * Tests loading HTML text into the browser and saving its document to a file. A load navigates to
 * the blank page, pumps messages while the ready state is too low, reads the document again and
 * hands it the text as UTF-8 with CR LF line ends; a save has the document write itself and puts
 * the result in the named file. The fakes keep a log of calls, so the tests check the order of
 * steps as well as the outcome. Failures are injected into the fakes, and each must stop the work
 * before a later step has an effect.
 */
#include "Fixture.h"
#include "page_automation/LoadHtml.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

namespace navorin::test {
namespace {

using V = std::vector<std::string>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Installs a pump that only counts, so a test can tell whether the load had to wait. A test that
// needs the pump to do something installs its own on top.
class LoadTest : public NavorinTest {
protected:
    // The blank page is there at once unless a test says otherwise.
    PumpScope pump{[this] { ++pumps; }};
    int pumps = 0;
};

// The text given to WebLoadHTML and the exact bytes the document must receive for it.
struct BytesCase {
    const char* name;
    UnicodeString html;
    std::string bytes;
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class LoadBytesTest : public LoadTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(LoadBytesTest, TheDocumentReceivesCrLfLinesInUtf8WithoutBom)
{
    nav.WebLoadHTML(GetParam().html);
    // ASSERT guards the index on the next line.
    ASSERT_EQ(doc->loads.size(), 1u);
    EXPECT_EQ(doc->loads[0], GetParam().bytes);
    ASSERT_EQ(browser->navigations.size(), 1u);
    EXPECT_EQ(browser->navigations[0].url, u"about:blank");
}

// Each line is ended with CR LF, the last one too, but an empty text gives no bytes at all. LF
// followed by CR counts as two line ends, so one blank line appears between a and b. The text
// stops at the first NUL; those rows pass a length, as a bare literal would end there already. A
// lone surrogate becomes U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Texts, LoadBytesTest,
    ::testing::Values(BytesCase{"Plain", u"abc", "abc\r\n"}, BytesCase{"TrailingCrLf", u"abc\r\n", "abc\r\n"},
                      BytesCase{"Lf", u"a\nb", "a\r\nb\r\n"}, BytesCase{"LfThenCr", u"a\n\rb", "a\r\n\r\nb\r\n"},
                      BytesCase{"LoneCr", u"a\rb", "a\r\nb\r\n"},
                      BytesCase{"BlankLines", u"a\n\n\nb\n", "a\r\n\r\n\r\nb\r\n"}, BytesCase{"Empty", u"", ""},
                      BytesCase{"Nul", UnicodeString(u"ab\0cd", 5), "ab\r\n"},
                      BytesCase{"LeadingNul", UnicodeString(u"\0abc", 4), ""},
                      BytesCase{"NonAscii", u"\u00e9\u20ac\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"},
                      BytesCase{"LoneSurrogate", UnicodeString(u"a\xD800z", 3), "a\xEF\xBF\xBDz\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LoadTest, NavigatesWithTheAddressAloneThenReadsDocumentTwice)
{
    nav.WebLoadHTML(u"<p>x</p>");
    // The address is read before the navigation and again after the wait, and the document is
    // fetched afresh just before the load. The 10 bytes are the 8 characters of the text plus CR
    // LF.
    EXPECT_EQ(Calls(),
              (V{"browser.LocationURL", "browser.Navigate(BSTR \"about:blank\", MISSING, MISSING, MISSING, MISSING)",
                 "browser.ReadyState", "browser.Document", "browser.LocationURL", "browser.Document",
                 "document.Load(10 bytes)"}));
    // Counted in the log directly, since the query does not appear among the calls compared above.
    EXPECT_EQ(browser->Log().Count("document.QI(IPersistStreamInit)"), 1u);
    EXPECT_EQ(doc->initNews, 0);
    EXPECT_EQ(pumps, 0) << "the state is tested before any message is processed";
}

TEST_F(LoadTest, ProcessesMessagesOnlyWhileTheStateIsBelowInteractive)
{
    for (const com::READYSTATE done : {com::READYSTATE_INTERACTIVE, com::READYSTATE_COMPLETE}) {
        pumps = 0;
        browser->readyStateReads = 0;
        browser->SetReadyState(done);
        // Three scripted states come before the final one: each is read, found too low and
        // followed by one pump, and the fourth read ends the wait. That makes 3 pumps and 4 reads,
        // for interactive as well as for complete.
        browser->ScriptReadyStates({com::READYSTATE_UNINITIALIZED, com::READYSTATE_LOADING, com::READYSTATE_LOADED});
        nav.WebLoadHTML(u"x");
        EXPECT_EQ(pumps, 3) << done;
        EXPECT_EQ(browser->readyStateReads, 4) << done;
    }
}

TEST_F(LoadTest, TheWaitEndsWhenThePumpBringsTheBlankPage)
{
    // The state drops only on navigation, as in a real control, so the wait must begin after
    // Navigate.
    browser->OnNavigate = [this](const std::u16string&) { browser->SetReadyState(com::READYSTATE_LOADING); };
    // Takes the place of the fixture's pump while it lives, so it has to count by itself. If both
    // ran, the count would pass 5.
    PumpScope advancing([this] {
        if (++pumps == 5) browser->SetReadyState(com::READYSTATE_COMPLETE);
    });
    nav.WebLoadHTML(u"x");
    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(doc->loads.size(), 1u);
}

TEST_F(LoadTest, WithoutAPumpAnUnreadyPageRaisesInsteadOfHanging)
{
    // An empty hook stands for a program without a message loop. Nothing could then move the state
    // forward, so waiting would never end.
    PumpScope none{classlib::ProcessMessagesHook()};
    browser->SetReadyState(com::READYSTATE_LOADING);
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebLoadHTML(u"x"); }),
              u"Cannot wait for the blank page: no message pump is installed");
    EXPECT_TRUE(doc->loads.empty());
    browser->SetReadyState(com::READYSTATE_COMPLETE);
    EXPECT_NO_THROW(nav.WebLoadHTML(u"x")) << "a ready page needs no pump";
}

TEST_F(LoadTest, ABlankPageNeverReadyEndsTheWaitByItsDeadlineAndTheControlStaysUsable)
{
    browser->SetReadyState(com::READYSTATE_LOADING);
    PumpScope slow([this] {
        ++pumps;
        // Gives the loop something to wait on, so the 50 ms are not spent spinning at full speed.
        std::this_thread::sleep_for(1ms);
    });
    const auto started = std::chrono::steady_clock::now();
    // Calls the function beneath WebLoadHTML because it takes the time limit as an argument. The
    // message gives the limit in seconds, so 50 ms reads as 0.05.
    EXPECT_EQ(BaseExceptionMessage([&] { detail::LoadHtml(*browser, u"x", 50ms); }),
              u"Cannot load the HTML: the blank page was not ready within 0.05 s");
    // Only the lower bound is checked; an upper one would depend on how busy the machine is.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_GT(pumps, 0) << "the deadline came before the page had a chance";
    EXPECT_TRUE(doc->loads.empty());
    // A deadline already passed, said in whole seconds.
    EXPECT_EQ(BaseExceptionMessage([&] { detail::LoadHtml(*browser, u"x", detail::kBlankPageLimit * 0); }),
              u"Cannot load the HTML: the blank page was not ready within 0 s");
    // The same browser is used again, which shows that a wait given up leaves nothing behind that
    // blocks the next load.
    browser->SetReadyState(com::READYSTATE_COMPLETE);
    nav.WebLoadHTML(u"y");
    ASSERT_EQ(doc->loads.size(), 1u);
    EXPECT_EQ(doc->loads[0], "y\r\n");
}

// A load that did not happen is reported, with the document's own reason.
TEST_F(LoadTest, FailedLoadRaisesTheDocumentsReason)
{
    doc->FailOn("Load", Fault{com::E_FAIL, u"cannot load"});
    const classlib::EOleSysError e = ExpectOleError([&] { nav.WebLoadHTML(u"abc"); });
    // Code and text are checked separately, because the exception has to carry both from the
    // document.
    EXPECT_EQ(e.ErrorCode(), com::E_FAIL);
    EXPECT_EQ(e.Message(), u"cannot load");
}

TEST_F(LoadTest, PageReplacingTheBlankPageRaisesAndLoadsNothing)
{
    // The address after the wait is neither the blank page nor the one shown before, so the text
    // would land in somebody else's page.
    browser->OnNavigate = [this](const std::u16string&) { browser->SetLocation(u"http://elsewhere.test/"); };
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebLoadHTML(u"abc"); }),
              u"Cannot load the HTML: another navigation replaced the blank page (http://elsewhere.test/)");
    EXPECT_TRUE(doc->loads.empty());
}

TEST_F(LoadTest, RefusedBlankPageLoadsIntoThePageShown)
{
    browser->SetLocation(u"http://shown.test/");
    // The address is the same before and after, which means the control stayed where it was.
    // Unlike in the test above, this is no failure and the text goes into the page shown.
    browser->OnNavigate = [this](const std::u16string&) { browser->SetLocation(u"http://shown.test/"); };
    EXPECT_NO_THROW(nav.WebLoadHTML(u"abc"));
    ASSERT_EQ(doc->loads.size(), 1u);
    EXPECT_EQ(doc->loads[0], "abc\r\n");
}

TEST_F(LoadTest, NoDocumentAfterTheWaitLoadsNothing)
{
    browser->OnNavigate = [this](const std::u16string&) { browser->SetDocument(nullptr); };
    EXPECT_NO_THROW(nav.WebLoadHTML(u"abc"));
    EXPECT_TRUE(doc->loads.empty());
    EXPECT_EQ(browser->navigations.size(), 1u);
    // A normal load reads the document twice. Here the first read gives null and the load ends
    // there, without an error.
    EXPECT_EQ(browser->Log().Count("browser.Document"), 1u);
}

TEST_F(LoadTest, EmptyTextStillNavigatesAndLoadsZeroBytes)
{
    nav.WebLoadHTML(u"");
    EXPECT_EQ(browser->navigations.size(), 1u);
    ASSERT_EQ(doc->loads.size(), 1u);
    EXPECT_TRUE(doc->loads[0].empty());
}

TEST_F(LoadTest, FailuresRaiseAndStopThere)
{
    // castError picks the kind of exception expected, and navigations tells how far the load got:
    // a failing Navigate is not counted, the later failures come after one navigation.
    struct Case {
        const char* name;
        std::function<void(FakeBrowser&, FakeDocument&)> setUp;
        bool castError;
        std::size_t navigations;
    };
    using Browser = FakeBrowser;
    using Document = FakeDocument;
    const auto failNavigate = [](Browser& b, Document&) { b.FailOn("Navigate", {com::E_ABORT, u"stop"}); };
    const auto failReadyState = [](Browser& b, Document&) { b.FailOn("ReadyState", {com::DISP_E_EXCEPTION, u"gone"}); };
    const auto failSecondDocument = [](Browser& b, Document&) {
        b.FailOn("Document", {com::E_FAIL, u"x", {}, {}, 0, 1});
    };
    // The document exists but does not offer the interface used for loading, so a cast error is
    // raised and not a COM call's error.
    const auto refusePersist = [](Browser&, Document& d) { d.Refuse(com::IPersistStreamInit::iid); };
    const Case cases[] = {
        {"Navigate", failNavigate, false, 0},
        {"ReadyState", failReadyState, false, 1},
        {"SecondDocument", failSecondDocument, false, 1},
        {"NoPersist", refusePersist, true, 1},
    };
    for (const Case& c : cases) {
        // A new browser and document for each case, so that an injected fault cannot reach the
        // next one.
        auto b = FakeBrowser::Make();
        auto d = b->NewDocument();
        c.setUp(*b, *d);
        navorin::TNavorin n(b.get());
        if (c.castError) {
            EXPECT_THROW(n.WebLoadHTML(u"abc"), classlib::EIntfCastError) << c.name;
        } else {
            EXPECT_THROW(n.WebLoadHTML(u"abc"), classlib::EOleSysError) << c.name;
        }
        EXPECT_TRUE(d->loads.empty()) << c.name;
        EXPECT_EQ(b->navigations.size(), c.navigations) << c.name;
    }
}

// Files in a fresh folder of their own.
class SaveTest : public NavorinTest {
protected:
    SaveTest()
    {
        dir = fs::temp_directory_path() /
              ("navorin-save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left, since several tests check that a file does
        // not exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SaveTest() override { fs::remove_all(dir); }

    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    static UnicodeString Name(const fs::path& p) { return classlib::FromSystemCodePage(p.string()); }

    fs::path dir;
};

TEST_F(SaveTest, WritesWhatTheDocumentSaves)
{
    doc->Body()->SetInnerHTML(u"<p>caf\u00e9</p>");
    const fs::path file = dir / "page.html";
    nav.WebSaveAsHTML(Name(file));
    // The text arrives in the file as UTF-8, so the accented letter takes two bytes, C3 A9.
    EXPECT_EQ(Read(file), "<html><head></head><body><p>caf\xC3\xA9</p></body></html>");
    // One entry, so there was one save, and its value of 1 asks the document to clear its dirty
    // flag.
    EXPECT_EQ(doc->saveClearDirty, std::vector<com::BOOL>{1});
    EXPECT_EQ(Calls(), (V{"browser.Document", "browser.Document", "document.Save(TRUE)"}));
}

TEST_F(SaveTest, ExistingFileIsReplacedWhole)
{
    const fs::path file = dir / "page.html";
    // 10000 bytes are replaced by 5, so any remainder of the old file would show.
    Write(file, std::string(10000, 'x'));
    doc->saveBytes = "short";
    nav.WebSaveAsHTML(Name(file));
    EXPECT_EQ(Read(file), "short");
}

TEST_F(SaveTest, SaveSuccessOtherThanOkIsSuccess)
{
    // S_FALSE is a success code, as only negative HRESULT values mean failure. Comparing with S_OK
    // instead would reject this save.
    doc->FailOn("Save", Fault{com::S_FALSE});
    const fs::path file = dir / "page.html";
    EXPECT_NO_THROW(nav.WebSaveAsHTML(Name(file)));
    EXPECT_EQ(Read(file), doc->SavedForm());
}

TEST_F(SaveTest, MissingFolderRaisesTheCreationErrorAndSavesNothing)
{
    // The detour through ".." is gone from the expected message, so the name is normalised before
    // it is reported.
    const fs::path file = dir / "missing" / ".." / "missing" / "page.html";
    // Caught by hand because the kind of exception and its whole message both matter.
    try {
        nav.WebSaveAsHTML(Name(file));
        FAIL() << "nothing raised";
    } catch (const classlib::EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  u"Cannot create file \"" + Name(dir / "missing" / "page.html") + u"\". No such file or directory");
    }
    EXPECT_TRUE(doc->saveClearDirty.empty());
}

TEST_F(SaveTest, FileHeldByAnotherCreateStreamRaisesTheCreationError)
{
    const fs::path file = dir / "held.html";
    // The stream stays open through the save and the checks, and letting go of it earlier would
    // free the file. Its 4 bytes must survive, so the refusal has to come before any truncation.
    classlib::TFileStream holder(Name(file), classlib::fmCreate);
    holder.WriteBuffer("mine", 4);
    EXPECT_THROW(nav.WebSaveAsHTML(Name(file)), classlib::EFCreateError);
    EXPECT_EQ(Read(file), "mine");
    EXPECT_TRUE(doc->saveClearDirty.empty());
}

TEST_F(SaveTest, NoDocumentCreatesNoFile)
{
    browser->SetDocument(nullptr);
    const fs::path file = dir / "page.html";
    EXPECT_NO_THROW(nav.WebSaveAsHTML(Name(file)));
    EXPECT_FALSE(fs::exists(file));
    // A single read of the document settles it: with none there, the name is not even tried.
    EXPECT_EQ(Calls(), V{"browser.Document"});
}

TEST_F(SaveTest, DocumentWithoutPersistenceRaisesBeforeTouchingTheFile)
{
    // The interface is asked for before the file is opened. The new name shows that nothing is
    // created, the existing one that nothing is truncated.
    doc->Refuse(com::IPersistStreamInit::iid);
    const fs::path fresh = dir / "fresh.html";
    const fs::path existing = dir / "existing.html";
    Write(existing, "keep");
    EXPECT_THROW(nav.WebSaveAsHTML(Name(fresh)), classlib::EIntfCastError);
    EXPECT_THROW(nav.WebSaveAsHTML(Name(existing)), classlib::EIntfCastError);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Read(existing), "keep");
}

TEST_F(SaveTest, DocumentReadFailureRaisesTheComError)
{
    browser->FailOn("Document", Fault{com::E_FAIL, u"x", {}, {}, 0, 1});
    const fs::path file = dir / "page.html";
    EXPECT_THROW(nav.WebSaveAsHTML(Name(file)), classlib::EOleSysError);
    // The document could not be read, so no file may appear, just as when there is no document,
    // but here the caller gets an error.
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace navorin::test
