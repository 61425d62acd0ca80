#pragma once

// An in-memory IStream for tests: reads what it was given, records what is
// written, and can be told to refuse writes or to count reads after it was
// "freed" (the owner calls poison()).

#include <navorin/com/ComObject.h>
#include <navorin/com/Stream.h>

#include <string>

namespace navorin::test {

class TestStream final : public com::ComObject<com::IStream> {
public:
    explicit TestStream(std::string content = {}) : content_(std::move(content)) {}

    const std::string& content() const { return content_; }
    void failWritesWith(com::HRESULT hr) { writeFailure_ = hr; }
    void poison() { poisoned_ = true; }
    int readsAfterPoison() const { return readsAfterPoison_; }

    com::HRESULT Read(void* buffer, com::ULONG cb, com::ULONG* read) override;
    com::HRESULT Write(const void* buffer, com::ULONG cb, com::ULONG* written) override;
    com::HRESULT Seek(std::int64_t move, com::STREAM_SEEK origin, std::uint64_t* newPosition) override;
    com::HRESULT SetSize(std::uint64_t newSize) override;
    com::HRESULT Stat(com::STATSTG* stat) override;

private:
    std::string content_;
    std::size_t position_ = 0;
    com::HRESULT writeFailure_ = com::S_OK;
    bool poisoned_ = false;
    int readsAfterPoison_ = 0;
};

}  // namespace navorin::test
