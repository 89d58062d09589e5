/*
 * Writes an output through one of two routes, chosen in the constructor and kept in fd_,
 * temporary_ and writePath_. A regular or new target gets a hidden temporary beside it whose
 * descriptor stays open for write; another kind of target leaves fd_ at -1 and is opened by its
 * path. Then commit renames the temporary, and the destructor removes one that was never
 * committed. The free functions make folders, join paths and write to standard output, and errno
 * failures get their wording from writeFailure.
 */
#include "host/cli/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cli/exit_status.h"
#include "host/cli/interrupt.h"
#include "host/cli/stop_guard.h"

namespace cli {
namespace {

Failure writeFailure(const std::string& name, const char* what, int error) {
  switch (error) {
    case EACCES:
    case EPERM: return Failure(ExitStatus::writeError, name + ": permission denied");
    case EROFS: return Failure(ExitStatus::writeError, name + ": the file system is read-only");
    case ENOSPC: return Failure(ExitStatus::writeError, name + ": no space left on the device");
    case ENOENT: return Failure(ExitStatus::writeError, name + ": " + what + " (no such folder)");
    default: return Failure(ExitStatus::writeError, name + ": " + what + " (" + std::strerror(error) + ")");
  }
}

// A symbolic link is followed, so that the rename replaces the file it names, not the link.
std::string resolvedTarget(const std::string& target) {
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
  char resolved[PATH_MAX];
  return realpath(target.c_str(), resolved) ? std::string(resolved) : target;
}

// "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file keeps the mode an existing target had, else the usual mode under the umask.
mode_t modeFor(const struct stat* existing) {
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
  if (existing != nullptr) return existing->st_mode & 07777;
  // The umask can be read only by setting it, so it is put back at once; 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : target_(target) {
  const std::string resolved = resolvedTarget(target);
  struct stat info {};
  const bool exists = stat(resolved.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) throw Failure(ExitStatus::writeError, target_ + ": is a directory");
  // A rename would put a regular file where the device or pipe was. With temporary_ left false,
  // commit renames nothing and the destructor removes nothing.
  if (exists && !S_ISREG(info.st_mode)) {
    writePath_ = resolved;
    return;
  }
  // A read-only file is not replaced behind its owner's back.
  if (exists && access(resolved.c_str(), W_OK) != 0) throw writeFailure(target_, "cannot be replaced", errno);
  // In the target's own folder because rename does not cross file systems. mkstemp overwrites the
  // X's in place, so name then holds the real path.
  std::string name = folderOf(resolved) + "/." + baseOf(resolved) + ".lorq-XXXXXX";
  const int fd = mkstemp(&name[0]);
  if (fd < 0) throw writeFailure(target_, "cannot be created", errno);
  // mkstemp creates the file with mode 0600, which the rename would carry over to the output.
  fchmod(fd, modeFor(exists ? &info : nullptr));
  fd_ = fd;  // kept for write: opening the file again would truncate it, which on ext4 makes close flush it
  writePath_ = name;
  temporary_ = true;
  registerTemporaryFile(name);
  resolvedTarget_ = resolved;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (temporary_ && !committed_) std::remove(writePath_.c_str());
  // Forgotten only after the removal, so the name stays registered as long as the file may exist.
  if (temporary_) forgetTemporaryFile(writePath_);
}

int OutputFile::writeTemporary(const std::vector<uint8_t>& bytes) {
  // As fwrite does: a short write goes on from where it stopped, a failed one ends the write.
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t count = ::write(fd_, bytes.data() + at, bytes.size() - at);
    // fd_ stays open here; the destructor closes it.
    if (count < 0) return errno;
    at += size_t(count);
  }
  const int fd = fd_;
  // Cleared before close, so the destructor cannot close the same number again, even when close
  // fails.
  fd_ = -1;
  return close(fd) == 0 ? 0 : errno;
}

void OutputFile::write(const std::vector<uint8_t>& bytes) {
  if (fd_ >= 0) {
    const int error = writeTemporary(bytes);
    if (error != 0) throw writeFailure(target_, "write error", error);
    return;
  }
  // Reached for a direct target, or for a temporary already written once, which "wb" empties
  // first.
  FILE* file = std::fopen(writePath_.c_str(), "wb");
  if (file == nullptr) throw writeFailure(target_, "cannot be written", errno);
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved now because fclose may change errno.
  const int error = errno;
  // fclose flushes the buffer, so it can fail after fwrite took every byte. It stands first in the
  // test so that the file is closed either way.
  if (std::fclose(file) != 0 || !written) throw writeFailure(target_, "write error", written ? errno : error);
}

void OutputFile::commit() {
  // Still open when the bytes were not written through fd_.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (temporary_ && std::rename(writePath_.c_str(), resolvedTarget_.c_str()) != 0) {
    // committed_ is still false here, so the destructor removes the temporary.
    throw writeFailure(target_, "cannot be put in place", errno);
  }
  committed_ = true;
}

void makeFolders(const std::string& folder) {
  std::string path;
  size_t start = 0;
  // "a/b" makes "a", then "a/b"; the last round sets start to size + 1, which ends the loop. A
  // leading slash gives an empty path, which is skipped.
  while (start <= folder.size()) {
    const size_t slash = std::min(folder.find('/', start), folder.size());
    path = folder.substr(0, slash);
    start = slash + 1;
    if (path.empty() || path == "." || path == "..") continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) throw writeFailure(path, "cannot be created", errno);
  }
  // EEXIST is also the answer for a plain file of that name, so the end result is checked here.
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw Failure(ExitStatus::writeError, folder + ": not a folder");
  }
}

std::string pathInFolder(const std::string& folder, const std::string& file) {
  if (folder.empty()) return file;
  std::string joined = folder;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  // The root keeps its only slash: "/" and "a.png" give "/a.png", not "//a.png".
  return joined == "/" ? "/" + file : joined + "/" + file;
}

void writeStandardOutput(const std::vector<uint8_t>& bytes) {
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  // fwrite may only have filled the buffer; the flush shows whether the bytes went out.
  if (std::fflush(stdout) == 0 && written) return;
  if (interrupted()) throw Failure(ExitStatus::stopped, "standard output: stopped");  // a write cut by Ctrl-C
  if (errno == EPIPE) throw Failure(ExitStatus::closedPipe, "");  // the reader went away: a quiet end
  throw writeFailure("standard output", "write error", errno);
}

}  // namespace cli
