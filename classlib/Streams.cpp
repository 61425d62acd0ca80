/*
 * Implements byte streams over a growing memory block and over a POSIX file descriptor. The base
 * class builds the position, the size and the raising forms from the virtual Read, Write and Seek.
 * Reads and writes share one position: position_ in memory, the kernel's file offset for a file. A
 * file is opened, locked and only then emptied, and the lock lasts until the destructor closes the
 * descriptor.
 */
#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace classlib {

std::int64_t TStream::Position() { return Seek(0, TSeekOrigin::soCurrent); }

void TStream::SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

// Measures by seeking to the end and back, so the position moves for a moment even though nothing
// is read. Where seeking is impossible, as on a pipe, the result is -1.
std::int64_t TStream::Size()
{
    const std::int64_t here = Seek(0, TSeekOrigin::soCurrent);
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    // A zero count never reaches Read. When this throws, the bytes that did arrive have already
    // been consumed and the position has moved past them.
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // Seek may have left the position beyond the end; this test also keeps the subtraction below
    // from wrapping.
    if (count == 0 || position_ >= data_.size()) return 0;
    const std::size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0) return 0;
    // Overwrites what is there and grows only for the rest. After a seek past the end the gap is
    // filled with zeros: size 4, position 10 and 3 bytes give size 13, with bytes 4 to 9 zero.
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = static_cast<std::int64_t>(position_);
    if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(data_.size());
    const std::int64_t target = base + offset;
    // Only a target before the start is refused, and position_ then stays as it was; one beyond
    // the end is accepted.
    if (target < 0) return -1;
    position_ = static_cast<std::size_t>(target);
    return target;
}

bool TMemoryStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0) return false;
    data_.resize(static_cast<std::size_t>(newSize));
    // Shrinking pulls the position back to the new end. TFileStream differs here: ftruncate leaves
    // the file offset alone.
    position_ = std::min(position_, data_.size());
    return true;
}

TFileStream::TFileStream(const UnicodeString& fileName, std::uint16_t mode) : fileName_(fileName)
{
    const std::string path = ToSystemCodePage(fileName);
    // fmCreate may carry a share mode in its low bits.
    const bool create = (mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    if (create) {
        flags |= O_RDWR | O_CREAT;
    } else {
        // The two low bits choose the access; the value 3, which has no constant, opens for
        // reading only.
        switch (mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    // Not O_TRUNC: the file may be held by another stream, and must not be emptied
    // before we know it is ours.
    fd_ = path.empty() ? -1 : ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        // Copied at once, since building the exception makes calls that may change errno. An empty
        // name never reaches open.
        const int error = path.empty() ? ENOENT : errno;
        if (create) throw EFCreateError(fileName, error);
        throw EFOpenError(fileName, error);
    }
    // Creating, or giving no share bits, means exclusive. Other share modes take a shared lock, so
    // fmShareDenyNone too is refused while someone holds the file exclusively.
    const bool exclusive = create || (mode & 0xF0) == fmShareExclusive || (mode & 0xF0) == 0;
    const int lock = exclusive ? LOCK_EX : LOCK_SH;
    // LOCK_NB fails at once instead of waiting. The lock belongs to this open of the file, so a
    // second open in the same process conflicts as well.
    if (::flock(fd_, lock | LOCK_NB) != 0) {
        // EBUSY makes the message say the file is busy. The descriptor is closed by hand below
        // because a destructor does not run when its constructor throws.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd_);
        fd_ = -1;
        if (create) throw EFCreateError(fileName, error);
        throw EFOpenError(fileName, error);
    }
    if (create && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw EFCreateError(fileName, error);
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    std::size_t done = 0;
    // One read may return less than asked, so the loop goes on until the count is reached, the
    // file ends or an error occurs; a call interrupted by a signal is repeated. Bytes read before
    // an error are still counted.
    while (done < count) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
    if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

bool TFileStream::SetSize(std::int64_t newSize) { return ::ftruncate(fd_, static_cast<off_t>(newSize)) == 0; }

}  // namespace classlib
