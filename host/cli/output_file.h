// An output that appears whole or not at all: everything is written to a temporary file in the
// same folder, renamed over the target only when the conversion succeeded, and removed otherwise
// (after a failure or a stop), so an existing file of that name stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class OutputFile {
 public:
  // Creates the temporary file; a target that exists and is not a regular file (a device, a pipe)
  // is written directly. Throws Failure (writeError) naming the target when the folder refuses.
  explicit OutputFile(const std::string& target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the bytes go until commit: the path to hand to the filter's save.
  const std::string& writePath() const { return writePath_; }
  // Writes the bytes to writePath. Throws Failure (writeError).
  void write(const std::vector<uint8_t>& bytes);
  // Whether the bytes go to a temporary file first (the target is a regular file or new).
  bool isTemporary() const { return temporary_; }
  // Writes the bytes to the temporary file, once, through the descriptor that created it.
  // Answers 0 or the error (errno) that stopped the write.
  int writeTemporary(const std::vector<uint8_t>& bytes);
  // Puts the output in place. Throws Failure (writeError).
  void commit();

 private:
  std::string target_;          // as the user named it, for messages
  std::string resolvedTarget_;  // the file the rename replaces
  std::string writePath_;
  int fd_ = -1;  // the temporary file, open until it is written or committed
  bool temporary_ = false;
  bool committed_ = false;
};

// Creates the folder and the ones above it that are missing (-o DIR). Throws Failure (writeError).
void makeFolders(const std::string& folder);
// FOLDER/FILE with one slash between them, however many the folder ends with.
std::string pathInFolder(const std::string& folder, const std::string& file);

// Writes the bytes to standard output and flushes it. Throws Failure (writeError), or closedPipe
// when the reader went away.
void writeStandardOutput(const std::vector<uint8_t>& bytes);

}  // namespace cli
