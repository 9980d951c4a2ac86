// Files for the settings tests: a folder of their own under the system's temporary folder,
// removed afterwards, and whole-file reads and writes as byte strings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Gives each test a folder named from the process id and the full test name, so tests run in
// parallel processes do not share files. SetUp leaves it empty before the body starts; path()
// builds names inside it, while the static helpers take whatever full path they are given.
class SettingsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // A parameterized test has slashes in its name, which would turn the one folder into
        // nested ones.
        for (char& ch : name) {
            if (ch == '/') ch = '_';
        }
        folder_ = std::filesystem::temp_directory_path() / "tinctor-settings-tests" /
                  (std::to_string(::getpid()) + "-" + name);
        // Process ids are reused, so a folder left by an interrupted run could already hold files.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The error_code overload reports a failed removal without throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string path(const char* name) const { return (folder_ / name).string(); }

    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path folder_;
};
