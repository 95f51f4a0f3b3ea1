#pragma once
// Output files named by the user: checked before the run, replaced at once
// when written, so that a reader never finds half a file.

#include <functional>
#include <string>

namespace uav {

// Throws std::runtime_error with the reason when a file could not be written
// at path: an empty path, a path that names a directory, a directory that
// does not exist or cannot take a new file, an existing file that cannot be
// opened for writing. The file itself is neither created nor changed (a
// temporary file is created in its directory and removed at once).
void check_output_path(const std::string& path);

// Writes a new file at path: write(fd) fills a temporary file created next
// to it (same directory, so the rename is atomic), which then replaces path.
// If write throws or an I/O error occurs, the temporary file is removed,
// path is left as it was, and GeneralFailure is thrown.
void write_file_atomically(const std::string& path, const std::function<void(int fd)>& write);

// Writes all of data to fd, going on after short writes; throws
// GeneralFailure on an error.
void write_all(int fd, const void* data, std::size_t size);

}  // namespace uav
