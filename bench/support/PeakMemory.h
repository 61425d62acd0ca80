#pragma once

// The peak resident memory of this process while a piece of work runs, from
// /proc/self: writing "5" to clear_refs resets the high-water mark, VmRSS before
// the work is the base and VmHWM after it the peak. Other processes (Chromium's
// renderer) are not counted.

#include <cstdint>
#include <fstream>
#include <string>

namespace navorin::bench {

struct PeakMemory {
    std::int64_t baseBytes = 0;
    std::int64_t peakBytes = 0;
    // How far the process rose above where it stood; -1 when /proc could not tell.
    std::int64_t riseBytes() const { return baseBytes < 0 || peakBytes < 0 ? -1 : peakBytes - baseBytes; }
};

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes; -1 when missing.
inline std::int64_t ProcStatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ':';
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, wanted.size(), wanted) != 0) continue;
        return std::stoll(line.substr(wanted.size())) * 1024;  // the kernel gives kB
    }
    return -1;
}

inline bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

template <typename Work>
PeakMemory MeasurePeakMemory(Work&& work)
{
    PeakMemory m;
    if (!ResetPeakMemory()) m.baseBytes = -1;
    if (m.baseBytes == 0) m.baseBytes = ProcStatusBytes("VmRSS");
    work();
    m.peakBytes = ProcStatusBytes("VmHWM");
    return m;
}

}  // namespace navorin::bench
