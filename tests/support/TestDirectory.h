// A directory of the running test's own under the test temporary folder:
// named after the test and the process, since other builds on the machine
// may run the same test at the same time, and empty when the test starts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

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

}  // namespace testing_support
