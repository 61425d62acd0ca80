#pragma once

// Who saves in the file replacement's cases, and a save made as that saver in a
// process of its own.
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace navorin::test {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
inline const std::string kOldBytes(10000, 'o');
inline const std::string kNewBytes = "<html><body>new, shorter than the old</body></html>";

bool Root();

// Who saves: a process without privileges (root becomes nobody for it, a normal
// user stays as it is), or root itself.
enum class Saver { Unprivileged, Root };

// The owner the unprivileged saver runs as.
uid_t SaverUid();
gid_t SaverGid();

std::string MakeFolder(const std::filesystem::path& folder, uid_t owner, gid_t group, mode_t mode);

// Makes this process the case's saver; an empty answer is success.
std::string BecomeSaver(Saver saver);

// Saves the new bytes to file in this process: "saved", or the failure's message.
std::string SaveHere(const std::filesystem::path& file);

// Saves in a child process, as the case's saver.
std::string SaveAs(Saver saver, const std::filesystem::path& file);

}  // namespace navorin::test
