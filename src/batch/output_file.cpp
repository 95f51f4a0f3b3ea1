#include "batch/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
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
    p = link.front() == '/' ? link : directory_of(p) + "/" + link;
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

void write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw GeneralFailure(std::string("write: ") + std::strerror(errno));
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
  if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw GeneralFailure("cannot write " + refusal(path, st.st_mode));
  fd_ = make_temporary(target_, temporary_);
  if (fd_ < 0) fail(errno);
  slot_ = remember_temporary(temporary_.c_str());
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
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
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
  write(file.fd());
  file.publish();
  file.close();
}

}  // namespace uav
