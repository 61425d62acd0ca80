#pragma once

/// @file
/// The string type, the root object class and the exceptions of the class library.

#include <navorin/Export.h>

#include <exception>
#include <string>

/// The class library TNavorin is written in: strings and string lists, streams,
/// exceptions, the UTF-8 conversions and the message-pump hook, all standard C++.
namespace classlib {

/// The program's string type: UTF-16 code units.
using UnicodeString = std::u16string;

/// The class library's root object class.
class NAVORIN_EXPORT TObject {
public:
    /// A new object.
    TObject() = default;
    /// Not copied: each object has one owner.
    TObject(const TObject&) = delete;
    /// Not assigned, for the same reason.
    TObject& operator=(const TObject&) = delete;
    /// Virtual, so that an object is freed through any of its classes.
    virtual ~TObject() = default;
};

/// The base exception. Its message is the program's string; what() gives it in UTF-8.
class NAVORIN_EXPORT Exception : public std::exception {
public:
    /// Raised with the sentence a person reads.
    explicit Exception(UnicodeString message);
    /// That sentence.
    const UnicodeString& Message() const noexcept { return message_; }
    /// That sentence in UTF-8, valid while the exception lives.
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    UnicodeString message_;
    std::string utf8_;
};

/// Raised when an object does not offer a requested interface.
class NAVORIN_EXPORT EIntfCastError : public Exception {
public:
    /// "Interface not supported".
    EIntfCastError();
};

/// Reading or writing outside a list: "List index out of bounds (%d)".
class NAVORIN_EXPORT EListError : public Exception {
public:
    /// For the index that was out of bounds.
    explicit EListError(int index);
};

/// A stream or file failed; the base of the stream errors below.
class NAVORIN_EXPORT EStreamError : public Exception {
public:
    /// Raised with the sentence a person reads.
    using Exception::Exception;
};

/// "Cannot create file \"<expanded name>\". <system error text>"
class NAVORIN_EXPORT EFCreateError : public EStreamError {
public:
    /// For the file, with the system's text for errno value errorCode.
    EFCreateError(const UnicodeString& fileName, int errorCode);
    /// For a reason the system has no error code for.
    EFCreateError(const UnicodeString& fileName, const UnicodeString& reason);
};

/// "Cannot open file \"<expanded name>\". <system error text>"
class NAVORIN_EXPORT EFOpenError : public EStreamError {
public:
    /// For the file, with the system's text for errno value errorCode.
    EFOpenError(const UnicodeString& fileName, int errorCode);
};

/// Fewer bytes came than were asked for: "Stream read error".
class NAVORIN_EXPORT EReadError : public EStreamError {
public:
    /// With that sentence.
    EReadError();
};

/// Fewer bytes went than were given: "Stream write error".
class NAVORIN_EXPORT EWriteError : public EStreamError {
public:
    /// With that sentence.
    EWriteError();

protected:
    /// With a sentence of a derived class's own.
    explicit EWriteError(UnicodeString message);
};

/// "Cannot write file \"<expanded name>\". <system error text>"
class NAVORIN_EXPORT EFWriteError : public EWriteError {
public:
    /// For the file, with the system's text for errno value errorCode.
    EFWriteError(const UnicodeString& fileName, int errorCode);
};

/// The absolute, normalised form of a file name, as error messages give it.
NAVORIN_EXPORT UnicodeString ExpandFileName(const UnicodeString& fileName);

/// The system's text for an errno value, in the program's string type.
NAVORIN_EXPORT UnicodeString SysErrorMessage(int errorCode);

}  // namespace classlib
