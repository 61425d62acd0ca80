/*
 * Runs a save under a chosen identity and reports its end as text. SaveAs does the work in a child
 * process, where BecomeSaver gives up root before SaveHere saves, so the test process keeps the
 * rights it needs to make folders.
 */
#include "Saver.h"

#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include "classlib/FileReplacement.h"
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace navorin::test {

namespace fs = std::filesystem;
using classlib::FromSystemCodePage;

bool Root() { return ::geteuid() == 0; }

uid_t SaverUid() { return Root() ? kNobody : ::geteuid(); }
gid_t SaverGid() { return Root() ? kNoGroup : ::getegid(); }

std::string MakeFolder(const fs::path& folder, uid_t owner, gid_t group, mode_t mode)
{
    fs::create_directory(folder);
    // Only root can give a folder away, so for a normal user a failed chown is passed over.
    if (::chown(folder.c_str(), owner, group) != 0 && Root()) return std::string("chown: ") + std::strerror(errno);
    // Set explicitly because the umask cuts the mode a new folder gets.
    if (::chmod(folder.c_str(), mode) != 0) return std::string("chmod: ") + std::strerror(errno);
    return {};
}

std::string BecomeSaver(Saver saver)
{
    // Groups go before the user: once the uid is nobody, the process may no longer change them.
    if (saver == Saver::Unprivileged && Root() &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
        return std::string("cannot become nobody: ") + std::strerror(errno);
    }
    return {};
}

std::string SaveHere(const fs::path& file)
{
    try {
        classlib::TFileReplacement replacement(FromSystemCodePage(file.string()));
        replacement.Commit(kNewBytes.data(), kNewBytes.size());
        return std::string("saved");
    } catch (const classlib::Exception& e) {
        return std::string(e.what());
    }
}

std::string SaveAs(Saver saver, const fs::path& file)
{
    return RunInChild([&] {
        // A failed change of user ends here, so no save runs with the wrong rights.
        if (std::string why = BecomeSaver(saver); !why.empty()) return why;
        return SaveHere(file);
    });
}

}  // namespace navorin::test
