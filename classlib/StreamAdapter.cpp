/*
 * Presents a TStream through COM-style stream calls, turning its byte counts, positions and bools
 * into HRESULTs. Exceptions thrown by the stream's operations are caught and come back as failure
 * codes, so none of them reaches the COM caller. Read, Write and Seek work on the stream's own
 * position, which code using the stream directly shares.
 */
#include <navorin/classlib/StreamAdapter.h>

namespace classlib {

TStreamAdapter::TStreamAdapter(TStream& stream, TStreamOwnership ownership) : stream_(stream), ownership_(ownership) {}

TStreamAdapter::~TStreamAdapter()
{
    // With soOwned the stream must come from new and be deleted by no one else; otherwise the
    // caller keeps it alive for as long as the adapter.
    if (ownership_ == TStreamOwnership::soOwned) delete &stream_;
}

com::HRESULT TStreamAdapter::Read(void* buffer, com::ULONG cb, com::ULONG* read)
{
    // Set first, so the count is also right on the early return and when the stream throws.
    if (read) *read = 0;
    if (!buffer && cb) return com::STG_E_INVALIDPOINTER;
    try {
        const std::size_t n = stream_.Read(buffer, cb);
        if (read) *read = static_cast<com::ULONG>(n);
        // S_FALSE is still a success code: asking for 100 bytes with 30 left gives 30 and S_FALSE.
        return n < cb ? com::S_FALSE : com::S_OK;
    } catch (...) {
        return com::STG_E_READFAULT;
    }
}

com::HRESULT TStreamAdapter::Write(const void* buffer, com::ULONG cb, com::ULONG* written)
{
    if (written) *written = 0;
    if (!buffer && cb) return com::STG_E_INVALIDPOINTER;
    try {
        const std::size_t n = stream_.Write(buffer, cb);
        if (written) *written = static_cast<com::ULONG>(n);
        // Unlike a short read, a short write is a failure, though *written still tells how many
        // bytes were taken.
        return n < cb ? com::STG_E_MEDIUMFULL : com::S_OK;
    } catch (...) {
        return com::STG_E_WRITEFAULT;
    }
}

com::HRESULT TStreamAdapter::Seek(std::int64_t move, com::STREAM_SEEK origin, std::uint64_t* newPosition)
{
    TSeekOrigin o = TSeekOrigin::soBeginning;
    switch (origin) {
    case com::STREAM_SEEK_SET: o = TSeekOrigin::soBeginning; break;
    case com::STREAM_SEEK_CUR: o = TSeekOrigin::soCurrent; break;
    case com::STREAM_SEEK_END: o = TSeekOrigin::soEnd; break;
    default: return com::STG_E_INVALIDFUNCTION;
    }
    try {
        const std::int64_t r = stream_.Seek(move, o);
        // Tested before the cast, which would turn the stream's -1 into a huge position.
        if (r < 0) return com::STG_E_INVALIDFUNCTION;
        if (newPosition) *newPosition = static_cast<std::uint64_t>(r);
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

com::HRESULT TStreamAdapter::SetSize(std::uint64_t newSize)
{
    try {
        // A size above the int64_t maximum turns negative in the cast; TMemoryStream and
        // TFileStream both refuse that.
        return stream_.SetSize(static_cast<std::int64_t>(newSize)) ? com::S_OK : com::STG_E_MEDIUMFULL;
    } catch (...) {
        return com::E_FAIL;
    }
}

com::HRESULT TStreamAdapter::Stat(com::STATSTG* stat)
{
    if (!stat) return com::STG_E_INVALIDPOINTER;
    try {
        const std::int64_t size = stream_.Size();
        if (size < 0) return com::STG_E_INVALIDFUNCTION;
        stat->cbSize = static_cast<std::uint64_t>(size);
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

}  // namespace classlib
