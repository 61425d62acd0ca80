/*
 * Runs TStreamAdapter, which presents a classlib TStream as a COM IStream, through ordinary
 * transfers, failures and its two kinds of ownership. The tests build the adapter with Adapt, call
 * it through the interface, and check both the returned status and the state of the stream
 * beneath. One helper stream fails on purpose, to show that exceptions and short transfers arrive
 * as status codes; another counts destructions, to show who frees it. Many out-parameters start at
 * odd values such as 99, so that a call which leaves them unwritten is noticed.
 */
#include "TempDir.h"

#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/StreamAdapter.h>
#include <navorin/com/Stream.h>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace navorin::test {
namespace {

using classlib::TMemoryStream;
using classlib::TStreamAdapter;
using classlib::TStreamOwnership;
using com::ComPtr;
using com::IStream;
using com::ULONG;

// Takes the stream by reference even for soOwned, so an owning caller passes a dereferenced new
// object and must not delete it. With the default, the stream has to outlive the last interface
// pointer.
ComPtr<IStream> Adapt(classlib::TStream& s, TStreamOwnership ownership = TStreamOwnership::soReference)
{
    return ComPtr<IStream>(com::MakeCom<TStreamAdapter>(s, ownership));
}

TEST(StreamAdapter, ReadsWritesAndSeeksThroughTheUnderlyingStream)
{
    TMemoryStream memory;
    memory.WriteBuffer("ab", 2);
    const ComPtr<IStream> stream = Adapt(memory);

    ULONG written = 99;
    // The memory stream stands at 2 after "ab", and the adapter writes from there, which is why
    // the bytes are appended.
    EXPECT_EQ(stream->Write("cdef", 4, &written), com::S_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(std::string(memory.Memory().begin(), memory.Memory().end()), "abcdef");

    std::uint64_t position = 99;
    EXPECT_EQ(stream->Seek(1, com::STREAM_SEEK_SET, &position), com::S_OK);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(memory.Position(), 1);

    char buffer[8] = {};
    ULONG read = 99;
    EXPECT_EQ(stream->Read(buffer, 3, &read), com::S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "bcd");

    // Three bytes read from position 1 left it at 4, so one back is 3.
    EXPECT_EQ(stream->Seek(-1, com::STREAM_SEEK_CUR, &position), com::S_OK);
    EXPECT_EQ(position, 3u);
    // Two before the end of 6 bytes is 4, so the 8-byte read that follows gets just "ef" and
    // answers S_FALSE, not an error.
    EXPECT_EQ(stream->Seek(-2, com::STREAM_SEEK_END, nullptr), com::S_OK);
    EXPECT_EQ(stream->Read(buffer, 8, &read), com::S_FALSE) << "short read at the end";
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(stream->Read(buffer, 8, nullptr), com::S_FALSE);

    com::STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat), com::S_OK);
    EXPECT_EQ(stat.cbSize, 6u);
    EXPECT_EQ(stream->SetSize(2), com::S_OK);
    EXPECT_EQ(memory.Size(), 2);
}

TEST(StreamAdapter, BadArgumentsGiveFailureStatus)
{
    TMemoryStream memory;
    const ComPtr<IStream> stream = Adapt(memory);
    std::uint64_t position = 7;
    // A refused seek leaves the caller's variable untouched, hence the 7 afterwards.
    EXPECT_TRUE(com::Failed(stream->Seek(-1, com::STREAM_SEEK_SET, &position)));
    EXPECT_EQ(position, 7u);
    // The seek origins run from 0 to 2, so the cast makes a value just outside them.
    EXPECT_TRUE(com::Failed(stream->Seek(0, static_cast<com::STREAM_SEEK>(3), nullptr)));
    EXPECT_TRUE(com::Failed(stream->Read(nullptr, 1, nullptr)));
    EXPECT_TRUE(com::Failed(stream->Write(nullptr, 1, nullptr)));
    EXPECT_TRUE(com::Failed(stream->Stat(nullptr)));
    ULONG n = 5;
    // A null buffer is refused when bytes are asked for; with a count of zero the call succeeds
    // and still writes the count.
    EXPECT_TRUE(com::Succeeded(stream->Read(nullptr, 0, &n)));
    EXPECT_EQ(n, 0u);
}

// A stream whose transfers fail in the way chosen.
class BrokenStream : public classlib::TStream {
public:
    enum class Mode { Throw, Short };
    explicit BrokenStream(Mode mode) : mode_(mode) {}

    std::size_t Read(void*, std::size_t count) override { return Fail(count); }
    std::size_t Write(const void*, std::size_t count) override { return Fail(count); }
    std::int64_t Seek(std::int64_t, classlib::TSeekOrigin) override
    {
        if (mode_ == Mode::Throw) throw std::runtime_error("seek");
        return -1;
    }
    bool SetSize(std::int64_t) override
    {
        if (mode_ == Mode::Throw) throw std::runtime_error("size");
        return false;
    }

private:
    std::size_t Fail(std::size_t count)
    {
        if (mode_ == Mode::Throw) throw classlib::EWriteError();
        // Half the request, so 4 bytes asked for give 2: a transfer neither complete nor empty.
        return count / 2;
    }
    Mode mode_;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenStream.
void PrintTo(BrokenStream::Mode mode, std::ostream* os)
{
    *os << (mode == BrokenStream::Mode::Throw ? "Throw" : "Short");
}

class StreamAdapterFailure : public testing::TestWithParam<BrokenStream::Mode> {};

TEST_P(StreamAdapterFailure, FailuresComeBackAsStatusNotExceptions)
{
    BrokenStream broken(GetParam());
    const ComPtr<IStream> stream = Adapt(broken);
    ULONG written = 99;
    com::HRESULT hr = com::S_OK;
    // COM callers expect a status, not an exception, so the call is wrapped and its result kept
    // for the next check.
    ASSERT_NO_THROW(hr = stream->Write("abcd", 4, &written));
    EXPECT_TRUE(com::Failed(hr));
    EXPECT_LT(written, 4u);

    char buffer[4];
    ULONG read = 99;
    ASSERT_NO_THROW(hr = stream->Read(buffer, 4, &read));
    // Weaker than the check on Write, because a short read may answer S_FALSE, which counts as
    // success in COM.
    EXPECT_NE(hr, com::S_OK);
    EXPECT_LT(read, 4u);

    ASSERT_NO_THROW(hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr));
    EXPECT_TRUE(com::Failed(hr));
    ASSERT_NO_THROW(hr = stream->SetSize(1));
    EXPECT_TRUE(com::Failed(hr));
    com::STATSTG stat;
    if (GetParam() == BrokenStream::Mode::Throw) {
        ASSERT_NO_THROW(hr = stream->Stat(&stat));
        EXPECT_TRUE(com::Failed(hr));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamAdapterFailure,
                         testing::Values(BrokenStream::Mode::Throw, BrokenStream::Mode::Short));

class StreamAdapterFile : public TempDirTest {};

TEST_F(StreamAdapterFile, WriteToReadOnlyFileFails)
{
    const auto file = Dir() / "ro.txt";
    WriteAll(file, "x");
    classlib::TFileStream readOnly(classlib::FromSystemCodePage(file.string()), classlib::fmOpenRead);
    const ComPtr<IStream> stream = Adapt(readOnly);
    ULONG written = 99;
    // The file stream's own Write reports 0 bytes when opened for reading, and the adapter has to
    // turn that into a failure.
    EXPECT_TRUE(com::Failed(stream->Write("abc", 3, &written)));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ReadAll(file), "x");
}

// Counts its destructions, to tell whether the adapter freed it.
class CountedStream : public TMemoryStream {
public:
    // Keeps a reference to the caller's counter, which must therefore outlive the stream.
    explicit CountedStream(int& destroyed) : destroyed_(destroyed) {}
    ~CountedStream() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(StreamAdapter, ReferenceOwnershipLeavesTheStreamAlive)
{
    int destroyed = 0;
    {
        CountedStream memory(destroyed);
        {
            ComPtr<IStream> stream = Adapt(memory, TStreamOwnership::soReference);
            // Holds a second count on the same adapter, so resetting the first pointer must not
            // end it.
            const ComPtr<IStream> second = stream;
            stream.reset();
            EXPECT_EQ(second->Write("z", 1, nullptr), com::S_OK);
        }
        EXPECT_EQ(destroyed, 0);
        // The write through the adapter left the shared position at 1, so the stream is rewound
        // before reading.
        memory.SetPosition(0);
        char c = 0;
        EXPECT_EQ(memory.Read(&c, 1), 1u);
        EXPECT_EQ(c, 'z');
    }
    // One destruction, from the local variable leaving its scope; a second would mean the adapter
    // had freed it too.
    EXPECT_EQ(destroyed, 1);
}

TEST(StreamAdapter, OwnedStreamGoesWithTheLastReference)
{
    int destroyed = 0;
    ComPtr<IStream> stream = Adapt(*new CountedStream(destroyed), TStreamOwnership::soOwned);
    ComPtr<com::IUnknown> identity;
    ASSERT_EQ(stream.As(&identity), com::S_OK);
    ComPtr<IStream> again;
    ASSERT_EQ(identity.As(&again), com::S_OK);
    // Going to IUnknown and back must give the same interface pointer, as COM identity requires.
    EXPECT_EQ(again, stream);
    stream.reset();
    again.reset();
    EXPECT_EQ(destroyed, 0);
    // The last reference is held through another interface than the first, and it still ends both
    // adapter and stream.
    identity.reset();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace navorin::test
