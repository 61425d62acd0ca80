/*
 * Builds the messages of the library's exceptions, and the full file names and system error texts
 * that go into them. The file exceptions join the expanded name and the reason into one sentence
 * pair, and Exception keeps the result both as UTF-16 and as UTF-8.
 */
#include <navorin/classlib/SysUtils.h>

#include <navorin/classlib/CodePage.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace classlib {

namespace {

UnicodeString FromAscii(std::string_view s) { return FromSystemCodePage(s); }

}  // namespace

// The UTF-8 copy is made from message_, since the parameter has been moved from by then; message_
// must therefore stay declared before utf8_ in the class.
Exception::Exception(UnicodeString message) : message_(std::move(message)), utf8_(ToSystemCodePage(message_)) {}

EIntfCastError::EIntfCastError() : Exception(u"Interface not supported") {}

EListError::EListError(int index) : Exception(u"List index out of bounds (" + FromAscii(std::to_string(index)) + u")")
{
}

// With the current folder /tmp, "a.txt" and EACCES give: Cannot create file "/tmp/a.txt".
// Permission denied
EFCreateError::EFCreateError(const UnicodeString& fileName, int errorCode)
    : EStreamError(u"Cannot create file \"" + ExpandFileName(fileName) + u"\". " + SysErrorMessage(errorCode))
{
}

// For a reason that is already in words; it is appended unchanged.
EFCreateError::EFCreateError(const UnicodeString& fileName, const UnicodeString& reason)
    : EStreamError(u"Cannot create file \"" + ExpandFileName(fileName) + u"\". " + reason)
{
}

EFOpenError::EFOpenError(const UnicodeString& fileName, int errorCode)
    : EStreamError(u"Cannot open file \"" + ExpandFileName(fileName) + u"\". " + SysErrorMessage(errorCode))
{
}

EReadError::EReadError() : EStreamError(u"Stream read error") {}

EWriteError::EWriteError() : EStreamError(u"Stream write error") {}

EWriteError::EWriteError(UnicodeString message) : EStreamError(std::move(message)) {}

EFWriteError::EFWriteError(const UnicodeString& fileName, int errorCode)
    : EWriteError(u"Cannot write file \"" + ExpandFileName(fileName) + u"\". " + SysErrorMessage(errorCode))
{
}

UnicodeString ExpandFileName(const UnicodeString& fileName)
{
    if (fileName.empty()) return {};
    const std::filesystem::path path(ToSystemCodePage(fileName));
    std::error_code ec;
    // The error_code form reports failure without a filesystem_error, which would otherwise
    // replace the exception whose message is being built. The name is then used as given.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    // Works on the text alone: "/a/./b/../c" becomes "/a/c". The file need not exist, and symbolic
    // links are not followed.
    return FromSystemCodePage(absolute.lexically_normal().string());
}

// Takes an errno value, so callers must save errno before other calls can change it.
UnicodeString SysErrorMessage(int errorCode) { return FromSystemCodePage(std::system_category().message(errorCode)); }

}  // namespace classlib
