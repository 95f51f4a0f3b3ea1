/*
 * Checks the two ways of writing an output file, write_file_atomically with a callback and
 * ReplacingFile with separate write, publish and close steps, along with the path check made
 * beforehand. In both, the new content takes the target's place only on success, so a failure or
 * an unpublished file leaves the old content. The tests look at the directory listing as well as
 * the content, because a leftover temporary would show only there.
 */
#include "batch/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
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
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A replaced file keeps the mode and owner of the file it replaces, as an
// editor keeps them; a new file gets the usual ones (above).
TEST(OutputFile, AReplacedFileKeepsItsModeAndOwner) {
  const bool root = geteuid() == 0;
  // 02750 includes the set-group-ID bit, which is why the comparison below masks with 07777 and
  // not 0777.
  for (const mode_t mode : {0600, 0640, 0755, 02750}) {
    SCOPED_TRACE(mode);
    testing::TempDir dir;
    const std::string path = dir.file("out.txt");
    testing::write_text(path, "old");
    // As root, another owner than the writer's, so that keeping it shows.
    if (root) {
      ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    }
    // Comes after chown, since changing the owner may clear the set-group-ID bit.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    write_file_atomically(path, [](int fd) { write_all(fd, "new", 3); });
    // The second replacement starts from the result of the first, so mode and owner must survive
    // both ways of writing.
    ReplacingFile lines(path);
    lines.write("one\n", 4);
    lines.publish();
    lines.close();
    EXPECT_EQ(testing::read_text(path), "one\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(st.st_uid, 4321U);
      EXPECT_EQ(st.st_gid, 4322U);
    }
    EXPECT_EQ(dir.entries(), std::set<std::string>{"out.txt"});
  }
}

TEST(OutputFile, AFailedWriteLeavesTheOldFile) {
  testing::TempDir dir;
  const std::string path = dir.file("out.txt");
  testing::write_text(path, "old");
  EXPECT_THROW(write_file_atomically(path,
                                     [](int fd) {
                                       // Four bytes are written before the throw, so there is
                                       // partial content to discard. The callback's exception must
                                       // still reach the caller.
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
  // The missing parent directory is not created along the way.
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
  // The nanoseconds matter: a rewrite within the same second would leave tv_sec unchanged.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(testing::read_text(existing), "kept");
  EXPECT_EQ(dir.entries(), std::set<std::string>{"kept.png"});
  EXPECT_THROW(check_output_path(dir.file("missing/new.png")), std::runtime_error);
  // The path of a directory is refused, even though it exists.
  EXPECT_THROW(check_output_path(dir.path().string()), std::runtime_error);
}

TEST(OutputFile, ALinkIsFollowedAndKept) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  testing::write_text(dir.file("real/pic.png"), "old");
  ASSERT_EQ(symlink("real/pic.png", dir.file("link.png").c_str()), 0);
  // A link to a file still to be made: the file is made, the link stays.
  ASSERT_EQ(symlink("real/new.png", dir.file("new-link.png").c_str()), 0);
  write_file_atomically(dir.file("link.png"), [](int fd) { write_all(fd, "new", 3); });
  write_file_atomically(dir.file("new-link.png"), [](int fd) { write_all(fd, "made", 4); });
  for (const char* name : {"link.png", "new-link.png"}) {
    struct stat st {};
    // lstat examines the link itself. stat would follow it and could not tell a kept link from a
    // regular file put in its place.
    ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_EQ(testing::read_text(dir.file("real/pic.png")), "new");
  EXPECT_EQ(testing::read_text(dir.file("real/new.png")), "made");
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"real", "link.png", "new-link.png"}));
}

TEST(OutputFile, OnlyRegularFilesAreReplaced) {
  testing::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("null").c_str()), 0);
  // One path is a named pipe itself, the other a link that leads to a device. Both ways of writing
  // must refuse both.
  for (const std::string& path : {dir.file("fifo"), dir.file("null")}) {
    EXPECT_THROW(write_file_atomically(path, [](int fd) { write_all(fd, "x", 1); }), GeneralFailure)
        << path;
    EXPECT_THROW(ReplacingFile{path}, GeneralFailure) << path;
  }
  struct stat st {};
  // lstat for the pipe, which must still be there under its own name; stat for the device, which
  // the link only points to.
  ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"fifo", "null"}));
}

TEST(OutputFile, AReplacingFileTakesThePlaceOfTheOldOneOnlyWhenPublished) {
  testing::TempDir dir;
  const std::string path = dir.file("run.json");
  testing::write_text(path, "previous\n");
  {
    // The inner scope destroys f without publish(), which must discard what was written.
    ReplacingFile f(path);
    f.write("one\n", 4);
    EXPECT_EQ(testing::read_text(path), "previous\n");
  }
  // Dropped unpublished: the old file stays, no temporary is left.
  EXPECT_EQ(testing::read_text(path), "previous\n");
  EXPECT_EQ(dir.entries(), std::set<std::string>{"run.json"});
  // The same steps again, this time published, so the two outcomes differ by that call alone.
  ReplacingFile f(path);
  f.write("one\n", 4);
  f.publish();
  EXPECT_EQ(testing::read_text(path), "one\n");
  // Later lines go to the published file.
  f.write("two\n", 4);
  EXPECT_EQ(testing::read_text(path), "one\ntwo\n");
  f.close();
  EXPECT_EQ(dir.entries(), std::set<std::string>{"run.json"});
}

}  // namespace
}  // namespace uav
