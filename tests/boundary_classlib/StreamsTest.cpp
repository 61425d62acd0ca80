/*
 * Checks TMemoryStream and TFileStream with short runs of writes, seeks and reads, comparing
 * positions, sizes and bytes along the way. The memory tests settle the arithmetic of seeking,
 * growing and truncating. The file tests work in a fresh directory and settle what creating does
 * to existing content, which opens exclude one another, and how error messages name the file.
 * ReadRest drains a stream from where it stands, so its result depends on the seek before it. File
 * streams often live in an inner scope, so that the file is released before it is opened again.
 */
#include "TempDir.h"

#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace navorin::test {
namespace {

using classlib::EFCreateError;
using classlib::EFOpenError;
using classlib::TFileStream;
using classlib::TMemoryStream;
using classlib::TSeekOrigin;
using classlib::UnicodeString;
namespace fs = std::filesystem;

// Classlib names are UTF-16, so paths are converted through the system code page; the expected
// messages use the same conversion and so compare equal.
UnicodeString U(const fs::path& p) { return classlib::FromSystemCodePage(p.string()); }

// Stops when Read returns 0, the sign of the end, so even content shorter than the buffer takes
// two calls. Bytes are appended by count, which keeps embedded zeros.
std::string ReadRest(classlib::TStream& s)
{
    std::string out;
    char buffer[7];
    for (std::size_t n; (n = s.Read(buffer, sizeof buffer)) != 0;) out.append(buffer, n);
    return out;
}

TEST(MemoryStream, WriteSeekReadAndSize)
{
    TMemoryStream s;
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Write("hello", 5), 5u);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5) << "Size leaves the position alone";

    EXPECT_EQ(s.Seek(1, TSeekOrigin::soBeginning), 1);
    // Overwrites bytes 1 and 2, turning "hello" into "hEYlo"; the write ends at 3, inside the
    // data, so the size stays 5.
    EXPECT_EQ(s.Write("EY", 2), 2u);
    EXPECT_EQ(s.Size(), 5);
    // Two back from 3 is 1, where "EYlo" begins.
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soCurrent), 1);
    EXPECT_EQ(ReadRest(s), "EYlo");
    EXPECT_EQ(s.Seek(-3, TSeekOrigin::soEnd), 2);
    EXPECT_EQ(ReadRest(s), "Ylo");

    char c = 'z';
    EXPECT_EQ(s.Read(&c, 1), 0u) << "at the end";
    // A seek before the start answers -1 and leaves the position where the last read ended.
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Read(nullptr, 0), 0u);
    s.SetPosition(0);
    EXPECT_EQ(s.Read(nullptr, 0), 0u);
    EXPECT_EQ(std::string(s.Memory().begin(), s.Memory().end()), "hEYlo");
}

TEST(MemoryStream, WritePastTheEndFillsWithZeros)
{
    TMemoryStream s;
    s.Write("ab", 2);
    // Two past the end of 2 bytes is 4. Bytes 2 and 3 come into being with the write below, as
    // zeros.
    EXPECT_EQ(s.Seek(2, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(s.Size(), 2) << "seeking alone does not grow";
    s.Write("c", 1);
    // The explicit length keeps the zeros in the expected string, which would otherwise end at the
    // first one.
    EXPECT_EQ(std::string(s.Memory().begin(), s.Memory().end()), std::string("ab\0\0c", 5));
}

TEST(MemoryStream, SetSizeTruncatesAndClampsPosition)
{
    TMemoryStream s;
    s.Write("abcdef", 6);
    EXPECT_TRUE(s.SetSize(3));
    EXPECT_EQ(s.Size(), 3);
    // The position was 6, beyond the new end, and is pulled back to 3.
    EXPECT_EQ(s.Position(), 3);
    EXPECT_FALSE(s.SetSize(-1));
    // Growing again shows zeros, not the "de" that was cut off.
    EXPECT_TRUE(s.SetSize(5));
    s.SetPosition(0);
    EXPECT_EQ(ReadRest(s), std::string("abc\0\0", 5));
}

TEST(MemoryStream, BufferFormsRaiseOnShortTransfer)
{
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetPosition(1);
    char buffer[4] = {};
    // From position 1 two bytes remain of the four asked for. The position is set anew afterwards,
    // so nothing depends on where the failed call left it.
    EXPECT_THROW(s.ReadBuffer(buffer, 4), classlib::EReadError);
    s.SetPosition(0);
    EXPECT_NO_THROW(s.ReadBuffer(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_NO_THROW(s.ReadBuffer(buffer, 0));
}

class FileStreamTest : public TempDirTest {};

TEST_F(FileStreamTest, CreateMakesNewFileForReadAndWrite)
{
    const fs::path file = Dir() / "new.html";
    {
        TFileStream s(U(file), classlib::fmCreate);
        EXPECT_TRUE(fs::exists(file));
        s.WriteBuffer("<html>", 6);
        EXPECT_EQ(s.Size(), 6);
        s.SetPosition(1);
        EXPECT_EQ(ReadRest(s), "html>");
    }
    EXPECT_EQ(ReadAll(file), "<html>");

    TFileStream reader(U(file), classlib::fmOpenRead);
    EXPECT_EQ(ReadRest(reader), "<html>");
    // A refused write on a file stream shows as a count of 0, without an exception.
    EXPECT_EQ(reader.Write("x", 1), 0u) << "opened for reading only";
}

TEST_F(FileStreamTest, CreateEmptiesAnExistingFile)
{
    const fs::path file = Dir() / "old.html";
    // The old text is longer than the new, so a create that merely overwrote would leave a tail
    // after "new".
    WriteAll(file, "old content that is long");
    {
        TFileStream s(U(file), classlib::fmCreate);
        EXPECT_EQ(s.Size(), 0);
        s.WriteBuffer("new", 3);
    }
    EXPECT_EQ(ReadAll(file), "new");
}

TEST_F(FileStreamTest, CreateCombinedWithShareModeStillCreates)
{
    // The share bits must not turn creating into plain opening, which would fail on the missing
    // file and keep the content of the existing one.
    for (const std::uint16_t mode : {static_cast<std::uint16_t>(classlib::fmCreate | classlib::fmShareExclusive),
                                     static_cast<std::uint16_t>(classlib::fmCreate | classlib::fmShareDenyWrite)}) {
        // The mode in the name gives each pass a file that does not exist yet, while "existing" is
        // filled again.
        const fs::path file = Dir() / ("mode" + std::to_string(mode));
        WriteAll(Dir() / "existing", "content");
        EXPECT_NO_THROW(TFileStream(U(file), mode)) << mode;
        EXPECT_TRUE(fs::exists(file)) << mode;
        {
            const TFileStream existing(U(Dir() / "existing"), mode);
        }
        EXPECT_EQ(ReadAll(Dir() / "existing"), "") << mode;
    }
}

TEST_F(FileStreamTest, CreateHoldsTheFileExclusivelyAndFailedOpenKeepsContent)
{
    const fs::path file = Dir() / "held.html";
    // Held by pointer so that the test can close the file midway with reset.
    auto first = std::make_unique<TFileStream>(U(file), classlib::fmCreate);
    first->WriteBuffer("kept", 4);

    try {
        TFileStream second(U(file), classlib::fmCreate);
        FAIL() << "second create succeeded while the first lives";
    } catch (const EFCreateError& e) {
        const UnicodeString prefix = u"Cannot create file \"" + U(file) + u"\". ";
        EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
        EXPECT_GT(e.Message().size(), prefix.size()) << "with the system's error text";
    }
    EXPECT_THROW(TFileStream(U(file), classlib::fmOpenRead), EFOpenError);
    // Asking to deny nothing does not help, because the first holder's exclusive claim decides.
    EXPECT_THROW(TFileStream(U(file), classlib::fmOpenRead | classlib::fmShareDenyNone), EFOpenError);
    // Creating has to obtain the file before it empties it; the other order would lose "kept"
    // although the second create fails.
    EXPECT_EQ(first->Size(), 4) << "the failed open did not empty the file";

    first.reset();
    EXPECT_EQ(ReadAll(file), "kept");
    {
        TFileStream again(U(file), classlib::fmCreate);
        EXPECT_EQ(again.Size(), 0);
    }
    EXPECT_EQ(ReadAll(file), "");
}

TEST_F(FileStreamTest, SharedReadersCoexistButBlockCreate)
{
    const fs::path file = Dir() / "shared.txt";
    WriteAll(file, "data");
    // Two readers that each deny writing get along, but both stand in the way of a create.
    TFileStream a(U(file), classlib::fmOpenRead | classlib::fmShareDenyWrite);
    TFileStream b(U(file), classlib::fmOpenRead | classlib::fmShareDenyWrite);
    EXPECT_EQ(ReadRest(b), "data");
    EXPECT_THROW(TFileStream(U(file), classlib::fmCreate), EFCreateError);
    EXPECT_EQ(ReadAll(file), "data");
}

TEST_F(FileStreamTest, CreateInMissingFolderNamesExpandedFileAndSystemError)
{
    // "sub" does not exist either, so the name in the message has to come from simplifying the
    // path: "sub/.." and "." drop out and "missing/x.html" remains.
    const fs::path given = Dir() / "sub" / ".." / "missing" / "." / "x.html";
    const UnicodeString expected =
        u"Cannot create file \"" + U(Dir() / "missing" / "x.html") + u"\". No such file or directory";
    try {
        TFileStream s(U(given), classlib::fmCreate);
        FAIL() << "created a file in a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), expected);
        // The narrow text of the exception is the same message in the system code page.
        EXPECT_EQ(std::string(e.what()), classlib::ToSystemCodePage(expected));
    }
}

TEST_F(FileStreamTest, OpenOfMissingFileNamesExpandedFile)
{
    try {
        TFileStream s(U(Dir() / "absent.txt"), classlib::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), u"Cannot open file \"" + U(Dir() / "absent.txt") + u"\". No such file or directory");
    }
}

// Runs a test with the temporary directory as working folder. The working folder belongs to the
// whole process, so such tests cannot share it with others running in parallel threads.
class RelativeFileStreamTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because Dir() is empty until then.
        TempDirTest::SetUp();
        previous_ = fs::current_path();
        fs::current_path(Dir());
    }
    void TearDown() override
    {
        // Goes back before the base deletes the directory; otherwise the process would stand in a
        // removed folder and later calls for the current path would fail.
        fs::current_path(previous_);
        TempDirTest::TearDown();
    }

private:
    fs::path previous_;
};

TEST_F(RelativeFileStreamTest, RelativeNamesAreExpandedAgainstTheWorkingFolder)
{
    {
        TFileStream s(u"rel.txt", classlib::fmCreate);
        s.WriteBuffer("r", 1);
    }
    EXPECT_EQ(ReadAll(Dir() / "rel.txt"), "r");

    try {
        TFileStream s(u"./nowhere/../missing/x.html", classlib::fmCreate);
        FAIL() << "created a file in a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  u"Cannot create file \"" + U(Dir() / "missing" / "x.html") + u"\". No such file or directory");
    }
    // "b/.." cancels out although neither folder exists, so "a/./b/../c.txt" becomes "a/c.txt"
    // below the working folder.
    EXPECT_EQ(classlib::ExpandFileName(u"a/./b/../c.txt"), U(Dir() / "a" / "c.txt"));
}

}  // namespace
}  // namespace navorin::test
