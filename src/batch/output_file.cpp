#include "batch/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "batch/stop_signal.hpp"
#include "utils/failure.hpp"

namespace uav {

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// path with its symbolic links followed, as far as they lead: the last one
// may name a file that does not exist yet. Only the final component is
// followed here; the folders are resolved by the system.
std::string follow_links(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(p.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return p;
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    if (link.front() == '/') {
      p = link;
    } else {
      p = directory_of(p);
      p += '/';
      p += link;
    }
  }
  throw std::runtime_error("'" + path + "': too many levels of symbolic links");
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string refusal(const std::string& path, mode_t mode) {
  return "'" + path + "' is " + kind_of(mode) + ", not a regular file";
}

// "standard output" or "standard error" when st is the file that one of them
// writes to, else nullptr.
const char* standard_stream_of(const struct stat& st) {
  static constexpr std::pair<int, const char*> kStreams[] = {{STDOUT_FILENO, "standard output"},
                                                             {STDERR_FILENO, "standard error"}};
  for (const auto& [fd, name] : kStreams) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && S_ISREG(stream.st_mode) && stream.st_dev == st.st_dev &&
        stream.st_ino == st.st_ino)
      return name;
  }
  return nullptr;
}

// Replacing the file of a standard stream would take the lines written
// there away with the old file: the reason why path is refused, or empty.
std::string standard_stream_refusal(const std::string& path, const std::string& resolved) {
  for (const std::string& p : {path, resolved}) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (const char* stream = standard_stream_of(st))
      return "'" + path + "' is the " + stream +
             " of this run, which carries its own lines: give another file";
  }
  return {};
}

// A temporary file next to path; its name is left in name (mkstemp's template).
int make_temporary(const std::string& path, std::string& name) {
  name = directory_of(path) + "/." + base_name_of(path) + ".tmp.XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  name.assign(buffer.data());
  return fd;
}

// mkstemp makes the file private; a finished output gets the usual
// permissions of a new file.
void set_default_permissions(int fd) {
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
}

// The file that replaces old keeps its owner, group and permission bits.
// Only a privileged process may give a file away: otherwise the group is
// kept if it can be, and the set-user-id and set-group-id bits are dropped
// unless both owner and group are kept. The owner first: a change of owner
// clears those bits.
void keep_mode_and_owner(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  (void)fchmod(fd, mode);
}

}  // namespace

OutputTarget check_output_path(const std::string& path) {
  if (path.empty()) throw std::runtime_error("empty file name");
  if (path.back() == '/') throw std::runtime_error("'" + path + "' names a directory");
  OutputTarget t;
  t.path = path;
  t.resolved = follow_links(path);
  struct stat st {};
  if (stat(t.resolved.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw std::runtime_error(refusal(path, st.st_mode));
    if (const std::string why = standard_stream_refusal(path, t.resolved); !why.empty())
      throw std::runtime_error(why);
    if (access(t.resolved.c_str(), W_OK) != 0)
      throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
    t.exists = true;
    t.device = st.st_dev;
    t.inode = st.st_ino;
  }
  const std::string dir = directory_of(t.resolved);
  std::string probe;
  const int fd = make_temporary(t.resolved, probe);
  if (fd < 0) {
    throw std::runtime_error("cannot create a file in '" + dir + "': " + std::strerror(errno));
  }
  close(fd);
  unlink(probe.c_str());
  if (!t.exists) {
    char* real = realpath(dir.c_str(), nullptr);
    t.folder = real != nullptr ? real : dir;
    std::free(real);
    t.name = base_name_of(t.resolved);
  }
  return t;
}

bool same_file(const OutputTarget& a, const OutputTarget& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.folder == b.folder && a.name == b.name;
}

WriteFailure::WriteFailure(int error)
    : GeneralFailure(std::string("write: ") + std::strerror(error)), error_(error) {}

void write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteFailure(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
  try {
    target_ = follow_links(path);
  } catch (const std::runtime_error& e) {
    throw GeneralFailure("cannot write " + path + ": " + e.what());
  }
  // Checked again when written: the path may have changed since the start.
  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode))
    throw GeneralFailure("cannot write " + refusal(path, st.st_mode));
  if (const std::string why = standard_stream_refusal(path, target_); !why.empty())
    throw GeneralFailure("cannot write " + why);
  fd_ = make_temporary(target_, temporary_);
  if (fd_ < 0) fail(errno);
  slot_ = remember_temporary(temporary_.c_str());
  if (exists)
    keep_mode_and_owner(fd_, st);
  else
    set_default_permissions(fd_);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!published_ && !temporary_.empty()) unlink(temporary_.c_str());
  forget_temporary(slot_);
}

void ReplacingFile::fail(int error) const {
  throw GeneralFailure("cannot write " + path_ + ": " + std::strerror(error));
}

void ReplacingFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) fail(EBADF);
  const char* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // What a short write put in before the error goes again.
      if (ftruncate(fd_, size_) == 0) (void)lseek(fd_, size_, SEEK_SET);
      fail(error);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  size_ += static_cast<off_t>(size);
}

void ReplacingFile::publish() {
  if (published_) return;
  if (fd_ < 0) fail(EBADF);
  if (fsync(fd_) != 0) fail(errno);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  published_ = true;
  forget_temporary(slot_);
  slot_ = -1;
}

void ReplacingFile::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
}

void write_file_atomically(const std::string& path, const std::function<void(int fd)>& write) {
  ReplacingFile file(path);
  try {
    write(file.fd());
  } catch (const WriteFailure& e) {
    throw GeneralFailure("cannot write " + path + ": " + std::strerror(e.error()));
  }
  file.publish();
  file.close();
}

}  // namespace uav
