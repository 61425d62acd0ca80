#pragma once

/// @file
/// String lists and streams.

#include <navorin/Export.h>
#include <navorin/classlib/SysUtils.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace classlib {

/// An ordered list of strings.
class NAVORIN_EXPORT TStrings : public TObject {
public:
    /// How many strings it holds.
    virtual int Count() const = 0;
    /// The string at index; raises EListError outside 0..Count()-1.
    virtual UnicodeString Get(int index) const = 0;
    /// Replaces the string at index; EListError outside 0..Count()-1.
    virtual void Put(int index, const UnicodeString& s) = 0;
    /// Inserts s before index, or appends it at Count(); EListError elsewhere.
    virtual void Insert(int index, const UnicodeString& s) = 0;
    /// Removes the string at index; EListError outside 0..Count()-1.
    virtual void Delete(int index) = 0;
    /// Removes every string.
    virtual void Clear() = 0;

    /// Appends s and returns its position.
    virtual int Add(const UnicodeString& s);
    /// Position of the first string equal to s without regard to letter case, or -1.
    virtual int IndexOf(const UnicodeString& s) const;

    /// The string at index, as Get.
    UnicodeString operator[](int index) const { return Get(index); }

    /// The lines, each followed by CR LF.
    UnicodeString Text() const;
    /// Replaces the list with the lines of text: a line ends at CR LF, a lone CR or
    /// LF; the first NUL ends the text; one trailing line end gives no empty line.
    void SetText(const UnicodeString& text);
};

/// The concrete list, unsorted: strings stay in the order added, and duplicates and
/// empty strings remain.
class NAVORIN_EXPORT TStringList : public TStrings {
public:
    int Count() const override;
    UnicodeString Get(int index) const override;
    void Put(int index, const UnicodeString& s) override;
    void Insert(int index, const UnicodeString& s) override;
    void Delete(int index) override;
    void Clear() override;

private:
    std::vector<UnicodeString> items_;
};

/// Compares two strings without regard to letter case, for all of Unicode.
NAVORIN_EXPORT bool SameText(const UnicodeString& a, const UnicodeString& b);

/// Where a stream's Seek counts from.
enum class TSeekOrigin {
    soBeginning,  ///< The start.
    soCurrent,    ///< The current position.
    soEnd,        ///< The end.
};

/// A stream of bytes: memory or a file.
class NAVORIN_EXPORT TStream : public TObject {
public:
    /// Reads up to count bytes into buffer and returns how many came; 0 at the end or
    /// on failure.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    /// Writes up to count bytes from buffer and returns how many went; 0 on failure.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    /// Returns the new position, or -1 on failure.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    /// Grows or cuts the stream to newSize bytes; false on failure.
    virtual bool SetSize(std::int64_t newSize) = 0;

    /// Where the next read or write begins.
    std::int64_t Position();
    /// Moves there.
    void SetPosition(std::int64_t position);
    /// How many bytes the stream holds.
    std::int64_t Size();

    /// Reads all count bytes, or raises EReadError: the raising form of Read.
    void ReadBuffer(void* buffer, std::size_t count);
    /// Writes all count bytes, or raises EWriteError: the raising form of Write.
    void WriteBuffer(const void* buffer, std::size_t count);
};

/// A stream in memory, which grows as it is written.
class NAVORIN_EXPORT TMemoryStream : public TStream {
public:
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    bool SetSize(std::int64_t newSize) override;

    /// The stream's bytes.
    const std::vector<std::uint8_t>& Memory() const { return data_; }
    /// The bytes themselves, to fill in place after SetSize: a long text is then
    /// never held twice.
    std::uint8_t* Data() { return data_.data(); }

private:
    std::vector<std::uint8_t> data_;
    std::size_t position_ = 0;
};

// File stream modes.
inline constexpr std::uint16_t fmCreate = 0xFF00;          ///< Create the file, or empty it; read and write; exclusive.
inline constexpr std::uint16_t fmOpenRead = 0x0000;        ///< Open an existing file to read.
inline constexpr std::uint16_t fmOpenWrite = 0x0001;       ///< Open an existing file to write.
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;   ///< Open an existing file to read and write.
inline constexpr std::uint16_t fmShareExclusive = 0x0010;  ///< No other open of the file while the stream lives.
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;  ///< Others may read the file, not write it.
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;   ///< Others may read and write the file.

/// A file as a stream. An exclusive open holds the file against every other open
/// through this layer (in this process and others) until the stream is freed.
class NAVORIN_EXPORT TFileStream : public TStream {
public:
    /// Opens fileName in mode (an fmOpen or fmCreate value, or'ed with an fmShare one).
    /// Raises EFCreateError (fmCreate) or EFOpenError.
    TFileStream(const UnicodeString& fileName, std::uint16_t mode);
    /// Closes the file, releasing its hold.
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    bool SetSize(std::int64_t newSize) override;

    /// The name it was opened by.
    const UnicodeString& FileName() const { return fileName_; }

private:
    UnicodeString fileName_;
    int fd_ = -1;
};

}  // namespace classlib
