// A directory of the running test's own under the test temporary folder:
// named after the test and the process, since other builds on the machine
// may run the same test at the same time, and empty when the test starts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_support {

/// Makes (anew) and returns Prefix + the test's name + "." + the process id.
inline std::string FreshTestDirectory(const std::string& Prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string dir = ::testing::TempDir() + Prefix + info->name() + "." + std::to_string(getpid());
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);
  return dir;
}

/// Removes a directory that FreshTestDirectory made, with what it holds.
inline void RemoveTestDirectory(const std::string& Dir) {
  std::error_code ignored;
  std::filesystem::remove_all(Dir, ignored);
}

/// A fixture whose every test has a fresh empty directory (FreshTestDirectory
/// with the prefix it is made with), removed with what it holds afterwards.
class TDirectoryTest : public ::testing::Test {
 protected:
  explicit TDirectoryTest(std::string Prefix) : FPrefix(std::move(Prefix)) {}
  void SetUp() override { FDir = FreshTestDirectory(FPrefix); }
  void TearDown() override { RemoveTestDirectory(FDir); }
  /// Name's path within the directory.
  std::string Path(const std::string& Name) const { return FDir + "/" + Name; }
  /// The names the directory holds, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string FDir;

 private:
  std::string FPrefix;
};

}  // namespace testing_support
