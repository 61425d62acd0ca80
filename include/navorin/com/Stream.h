#pragma once

/// @file
/// Byte streams, and the objects that load from and save to them.

#include <navorin/Export.h>
#include <navorin/com/Unknown.h>

#include <cstdint>

namespace com {

/// Where a stream's Seek counts from.
enum STREAM_SEEK : std::uint32_t {
    STREAM_SEEK_SET = 0,  ///< The start.
    STREAM_SEEK_CUR = 1,  ///< The current position.
    STREAM_SEEK_END = 2,  ///< The end.
};

/// What Stat tells of a stream.
struct NAVORIN_EXPORT STATSTG {
    std::uint64_t cbSize = 0;  ///< Its size in bytes.
};

/// A byte stream, the form in which documents are loaded and saved.
class NAVORIN_EXPORT IStream : public IUnknown {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IUnknown;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IStream"};

    /// Reads up to cb bytes; *read (when given) says how many came. S_FALSE at the end.
    virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
    /// Writes cb bytes; *written (when given) says how many went.
    virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* written) = 0;
    /// Moves to move bytes from origin; *newPosition (when given) is where it ended.
    virtual HRESULT Seek(std::int64_t move, STREAM_SEEK origin, std::uint64_t* newPosition) = 0;
    /// Grows or cuts the stream to newSize bytes.
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
    /// Tells the stream's size.
    virtual HRESULT Stat(STATSTG* stat) = 0;

protected:
    ~IStream() = default;
};

/// The platform's Boolean of persistence calls: nonzero is true.
using BOOL = std::int32_t;

/// An object whose content loads from and saves to a stream: the document, for
/// WebLoadHTML and WebSaveAsHTML.
class NAVORIN_EXPORT IPersistStreamInit : public IUnknown {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IUnknown;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IPersistStreamInit"};

    /// Replaces the object's content with what the stream holds.
    virtual HRESULT Load(IStream* stream) = 0;
    /// Writes the object's content to the stream; clearDirty marks it saved.
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    /// Empties the object, ready for a Load.
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

}  // namespace com
