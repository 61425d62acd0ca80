#pragma once

#include <navorin/Export.h>

#include <exception>
#include <string>

namespace classlib {

// The program's string type: UTF-16 code units.
using UnicodeString = std::u16string;

// The class library's root object class.
class NAVORIN_EXPORT TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// The base exception. Its message is the program's string; what() gives it in UTF-8.
class NAVORIN_EXPORT Exception : public std::exception {
public:
    explicit Exception(UnicodeString message);
    const UnicodeString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    UnicodeString message_;
    std::string utf8_;
};

// Raised when an object does not offer a requested interface.
class NAVORIN_EXPORT EIntfCastError : public Exception {
public:
    EIntfCastError();
};

// Reading or writing outside a list: "List index out of bounds (%d)".
class NAVORIN_EXPORT EListError : public Exception {
public:
    explicit EListError(int index);
};

class NAVORIN_EXPORT EStreamError : public Exception {
public:
    using Exception::Exception;
};

// "Cannot create file \"<expanded name>\". <system error text>"
class NAVORIN_EXPORT EFCreateError : public EStreamError {
public:
    EFCreateError(const UnicodeString& fileName, int errorCode);
    // For a reason the system has no error code for.
    EFCreateError(const UnicodeString& fileName, const UnicodeString& reason);
};

// "Cannot open file \"<expanded name>\". <system error text>"
class NAVORIN_EXPORT EFOpenError : public EStreamError {
public:
    EFOpenError(const UnicodeString& fileName, int errorCode);
};

class NAVORIN_EXPORT EReadError : public EStreamError {
public:
    EReadError();
};

class NAVORIN_EXPORT EWriteError : public EStreamError {
public:
    EWriteError();

protected:
    explicit EWriteError(UnicodeString message);
};

// "Cannot write file \"<expanded name>\". <system error text>"
class NAVORIN_EXPORT EFWriteError : public EWriteError {
public:
    EFWriteError(const UnicodeString& fileName, int errorCode);
};

// The absolute, normalised form of a file name, as error messages give it.
NAVORIN_EXPORT UnicodeString ExpandFileName(const UnicodeString& fileName);

// The system's text for an errno value, in the program's string type.
NAVORIN_EXPORT UnicodeString SysErrorMessage(int errorCode);

}  // namespace classlib
