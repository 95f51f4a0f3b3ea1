#include "batch/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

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

[[noreturn]] void fail_writing(const std::string& path, int error) {
  throw GeneralFailure("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

void check_output_path(const std::string& path) {
  if (path.empty()) throw std::runtime_error("empty file name");
  if (path.back() == '/') throw std::runtime_error("'" + path + "' names a directory");
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw std::runtime_error("'" + path + "' is a directory");
    if (access(path.c_str(), W_OK) != 0)
      throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
  }
  const std::string dir = directory_of(path);
  std::string probe;
  const int fd = make_temporary(path, probe);
  if (fd < 0) {
    throw std::runtime_error("cannot create a file in '" + dir + "': " + std::strerror(errno));
  }
  close(fd);
  unlink(probe.c_str());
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

void write_file_atomically(const std::string& path, const std::function<void(int fd)>& write) {
  std::string temporary;
  const int fd = make_temporary(path, temporary);
  if (fd < 0) fail_writing(path, errno);
  try {
    set_default_permissions(fd);
    write(fd);
    if (fsync(fd) != 0) fail_writing(path, errno);
  } catch (...) {
    close(fd);
    unlink(temporary.c_str());
    throw;
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    fail_writing(path, error);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    fail_writing(path, error);
  }
}

}  // namespace uav
