#pragma once

#include <navorin/Export.h>
#include <navorin/classlib/Classes.h>
#include <navorin/com/ComObject.h>
#include <navorin/com/Stream.h>

namespace classlib {

enum class TStreamOwnership { soReference, soOwned };

// Presents a class-library stream as an IStream. With soReference the adapter never
// frees the stream, so the stream must outlive every reference to the adapter. No
// exception crosses the interface: failures come back as status codes.
class NAVORIN_EXPORT TStreamAdapter final : public com::ComObject<com::IStream> {
public:
    TStreamAdapter(TStream& stream, TStreamOwnership ownership);

    com::HRESULT Read(void* buffer, com::ULONG cb, com::ULONG* read) override;
    com::HRESULT Write(const void* buffer, com::ULONG cb, com::ULONG* written) override;
    com::HRESULT Seek(std::int64_t move, com::STREAM_SEEK origin, std::uint64_t* newPosition) override;
    com::HRESULT SetSize(std::uint64_t newSize) override;
    com::HRESULT Stat(com::STATSTG* stat) override;

private:
    ~TStreamAdapter() override;

    TStream& stream_;
    TStreamOwnership ownership_;
};

}  // namespace classlib
