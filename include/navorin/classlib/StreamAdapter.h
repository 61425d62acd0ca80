#pragma once

/// @file
/// A class-library stream as the boundary's IStream.

#include <navorin/Export.h>
#include <navorin/classlib/Classes.h>
#include <navorin/com/ComObject.h>
#include <navorin/com/Stream.h>

namespace classlib {

/// Whether a TStreamAdapter frees its stream.
enum class TStreamOwnership {
    soReference,  ///< Never: the stream outlives the adapter.
    soOwned,      ///< When the adapter goes.
};

/// Presents a class-library stream as an IStream. With soReference the adapter never
/// frees the stream, so the stream must outlive every reference to the adapter. No
/// exception crosses the interface: failures come back as status codes.
class NAVORIN_EXPORT TStreamAdapter final : public com::ComObject<com::IStream> {
public:
    /// Over stream, owning it or not as ownership says.
    TStreamAdapter(TStream& stream, TStreamOwnership ownership);

    /// Reads from the stream, as IStream::Read.
    com::HRESULT Read(void* buffer, com::ULONG cb, com::ULONG* read) override;
    /// Writes to the stream, as IStream::Write.
    com::HRESULT Write(const void* buffer, com::ULONG cb, com::ULONG* written) override;
    /// Moves in the stream, as IStream::Seek.
    com::HRESULT Seek(std::int64_t move, com::STREAM_SEEK origin, std::uint64_t* newPosition) override;
    /// Grows or cuts the stream, as IStream::SetSize.
    com::HRESULT SetSize(std::uint64_t newSize) override;
    /// Tells the stream's size, as IStream::Stat.
    com::HRESULT Stat(com::STATSTG* stat) override;

private:
    ~TStreamAdapter() override;

    TStream& stream_;
    TStreamOwnership ownership_;
};

}  // namespace classlib
