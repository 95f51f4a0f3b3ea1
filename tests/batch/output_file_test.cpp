#include "batch/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "test_files.hpp"
#include "utils/failure.hpp"

namespace uav {
namespace {

TEST(OutputFile, ReplacesTheFileAndLeavesNoTemporary) {
  testing::TempDir dir;
  const std::string path = dir.file("out.txt");
  testing::write_text(path, "old");
  write_file_atomically(path, [](int fd) { write_all(fd, "new content", 11); });
  EXPECT_EQ(testing::read_text(path), "new content");
  EXPECT_EQ(dir.entries(), std::set<std::string>{"out.txt"});
  // A finished file has the permissions of any new file, not mkstemp's 0600.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(OutputFile, AFailedWriteLeavesTheOldFile) {
  testing::TempDir dir;
  const std::string path = dir.file("out.txt");
  testing::write_text(path, "old");
  EXPECT_THROW(write_file_atomically(path,
                                     [](int fd) {
                                       write_all(fd, "half", 4);
                                       throw GeneralFailure("disk on fire");
                                     }),
               GeneralFailure);
  EXPECT_EQ(testing::read_text(path), "old");
  EXPECT_EQ(dir.entries(), std::set<std::string>{"out.txt"});
}

TEST(OutputFile, NoDirectoryNoFile) {
  testing::TempDir dir;
  EXPECT_THROW(write_file_atomically(dir.file("missing/out.txt"), [](int) {}), GeneralFailure);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(OutputFile, CheckingAPathTouchesNothing) {
  testing::TempDir dir;
  const std::string existing = dir.file("kept.png");
  testing::write_text(existing, "kept");
  struct stat before {};
  ASSERT_EQ(stat(existing.c_str(), &before), 0);
  EXPECT_NO_THROW(check_output_path(existing));
  EXPECT_NO_THROW(check_output_path(dir.file("new.png")));
  struct stat after {};
  ASSERT_EQ(stat(existing.c_str(), &after), 0);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(testing::read_text(existing), "kept");
  EXPECT_EQ(dir.entries(), std::set<std::string>{"kept.png"});
  EXPECT_THROW(check_output_path(dir.file("missing/new.png")), std::runtime_error);
  EXPECT_THROW(check_output_path(dir.path().string()), std::runtime_error);
}

}  // namespace
}  // namespace uav
