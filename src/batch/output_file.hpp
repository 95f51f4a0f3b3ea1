#pragma once
// Output files named by the user: checked before the run, replaced at once
// when written, so that a reader never finds half a file. Every output of
// uavbatch goes through here.
//
// A symbolic link is followed: the file it names is replaced and the link
// stays. Only regular files are ever replaced: a path naming a directory, a
// device, a pipe or a socket is refused, and so is the file that is the
// program's standard output or error (however it is named: /dev/stdout,
// /proc/self/fd/1, its own path or a hard link), which carries the lines
// written there. A replaced file keeps its permission bits and, where the
// system allows it, its owner and group, as an editor keeps them.

#include <sys/types.h>

#include <functional>
#include <string>

#include "utils/failure.hpp"

namespace uav {

// What an output path names.
struct OutputTarget {
  std::string path;      // as given
  std::string resolved;  // with every symbolic link followed: the file written
  bool exists = false;
  dev_t device = 0;  // of the existing file
  ino_t inode = 0;
  std::string folder;  // of a new file: its folder, resolved (realpath), and its name
  std::string name;
};

// The target of path, or std::runtime_error with the reason when a file
// could not be written there: an empty path, a path that names a directory or
// any other file that is not a regular file, the standard output or error of
// this program, a directory that does not exist
// or cannot take a new file, an existing file that cannot be opened for
// writing, a loop of symbolic links. The file itself is neither created nor
// changed (a temporary file is created in its directory and removed at once).
OutputTarget check_output_path(const std::string& path);

// True when both name the same file: the same device and inode for existing
// files, the same resolved folder and name for new ones.
bool same_file(const OutputTarget& a, const OutputTarget& b);

// A new file that takes the place of path (the file its links lead to) only
// when published: it is written as a temporary file next to it, in the same
// directory, so that the rename is atomic. Until then path is untouched;
// destroying an unpublished file removes the temporary. Each write is whole
// or not there: one that fails part way (a full disk, a file size limit)
// has what it put in cut off again, so a file of lines keeps only complete
// ones. Errors throw GeneralFailure naming path.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const noexcept { return fd_; }
  // Writes all of data with one write call (more only if the system takes
  // part of it). On an error, the file is cut back to its size before this
  // call, then GeneralFailure is thrown.
  void write(const void* data, std::size_t size);
  // Syncs what is written and renames it over the target. The file stays
  // open: later writes go to the published file.
  void publish();
  void close();

 private:
  [[noreturn]] void fail(int error) const;
  std::string path_;
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  off_t size_ = 0;  // bytes of the calls to write that succeeded
  int slot_ = -1;   // see remember_temporary
  bool published_ = false;
};

// Writes a new file at path: write(fd) fills a ReplacingFile, which is then
// closed and published. If write throws or an I/O error occurs, the
// temporary file is removed, path is left as it was, and GeneralFailure is
// thrown (naming path when write_all failed in write).
void write_file_atomically(const std::string& path, const std::function<void(int fd)>& write);

// A write to a file descriptor that failed, with the system's error number.
class WriteFailure : public GeneralFailure {
 public:
  explicit WriteFailure(int error);
  int error() const noexcept { return error_; }

 private:
  int error_;
};

// Writes all of data to fd, going on after short writes; throws
// WriteFailure on an error.
void write_all(int fd, const void* data, std::size_t size);

}  // namespace uav
