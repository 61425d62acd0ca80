#pragma once

#include <navorin/Export.h>
#include <navorin/com/Unknown.h>

#include <cstdint>

namespace com {

enum STREAM_SEEK : std::uint32_t {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

struct NAVORIN_EXPORT STATSTG {
    std::uint64_t cbSize = 0;
};

// A byte stream, the form in which documents are loaded and saved.
class NAVORIN_EXPORT IStream : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr IID iid{"IStream"};

    // Reads up to cb bytes; *read (when given) says how many came. S_FALSE at the end.
    virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* written) = 0;
    virtual HRESULT Seek(std::int64_t move, STREAM_SEEK origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
    virtual HRESULT Stat(STATSTG* stat) = 0;

protected:
    ~IStream() = default;
};

using BOOL = std::int32_t;

class NAVORIN_EXPORT IPersistStreamInit : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr IID iid{"IPersistStreamInit"};

    // Replaces the object's content with what the stream holds.
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

}  // namespace com
