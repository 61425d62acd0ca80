/*
 * Serves reads and writes from one string through one shared position, which reads and successful
 * writes advance and Seek sets. SetSize changes only the string, so the position stays where it
 * was.
 */
#include "tests/support/TestStream.h"

#include <algorithm>
#include <cstring>

namespace navorin::test {

com::HRESULT TestStream::Read(void* buffer, com::ULONG cb, com::ULONG* read)
{
    if (poisoned_) ++readsAfterPoison_;
    const std::size_t n = std::min<std::size_t>(cb, content_.size() - position_);
    std::memcpy(buffer, content_.data() + position_, n);
    position_ += n;
    if (read) *read = static_cast<com::ULONG>(n);
    // With 5 bytes left, asking for 8 copies 5 and gives S_FALSE; asking for exactly 5 still gives
    // S_OK.
    return n < cb ? com::S_FALSE : com::S_OK;
}

com::HRESULT TestStream::Write(const void* buffer, com::ULONG cb, com::ULONG* written)
{
    if (written) *written = 0;
    if (com::Failed(writeFailure_)) return writeFailure_;
    const auto* bytes = static_cast<const char*>(buffer);
    // Seek accepts a target past the end. The gap is filled with zero bytes first, because replace
    // throws for a start beyond the size.
    if (position_ > content_.size()) content_.resize(position_);
    // With "abcdef", position 4 and cb 5, the last 2 bytes give way to 5 new ones and the size
    // becomes 9.
    content_.replace(position_, std::min<std::size_t>(cb, content_.size() - position_), bytes, cb);
    position_ += cb;
    if (written) *written = cb;
    return com::S_OK;
}

com::HRESULT TestStream::Seek(std::int64_t move, com::STREAM_SEEK origin, std::uint64_t* newPosition)
{
    const auto base = origin == com::STREAM_SEEK_SET   ? 0
                      : origin == com::STREAM_SEEK_CUR ? static_cast<std::int64_t>(position_)
                                                       : static_cast<std::int64_t>(content_.size());
    const std::int64_t target = base + move;
    if (target < 0) return com::STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::size_t>(target);
    if (newPosition) *newPosition = position_;
    return com::S_OK;
}

com::HRESULT TestStream::SetSize(std::uint64_t newSize)
{
    content_.resize(static_cast<std::size_t>(newSize));
    return com::S_OK;
}

com::HRESULT TestStream::Stat(com::STATSTG* stat)
{
    if (!stat) return com::STG_E_INVALIDPOINTER;
    stat->cbSize = content_.size();
    return com::S_OK;
}

}  // namespace navorin::test
