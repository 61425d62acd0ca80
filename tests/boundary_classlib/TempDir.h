/*
 * Gives a test its own empty directory, named after the process and the test so that parallel runs
 * do not collide, and removes it afterwards. A derived fixture that overrides SetUp or TearDown
 * has to call these versions too.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace navorin::test {

// A fresh directory per test, removed afterwards.
class TempDirTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterised tests contain slashes, which would otherwise turn into nested
        // folders.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::temp_directory_path() / ("navorin-unit-" + std::to_string(::getpid()) + "-" + name);
        // An earlier run that broke off may have left files under the same name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Error messages give the real, normalised path, whatever TMPDIR looks like.
        dir_ = std::filesystem::canonical(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The form with an error code does not throw if removal fails.
        std::filesystem::remove_all(dir_, ec);
    }

    const std::filesystem::path& Dir() const { return dir_; }

    static std::string ReadAll(const std::filesystem::path& p)
    {
        // A missing file also reads as an empty string, so emptiness does not prove existence.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteAll(const std::filesystem::path& p, const std::string& content)
    {
        std::ofstream(p, std::ios::binary) << content;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace navorin::test
