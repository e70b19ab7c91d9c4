// Output files that appear whole or not at all, and standard output that
// reports a closed pipe or a full disk instead of crashing.
#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CommandLine.h"

namespace cli {

TOutput::TOutput(const std::string& Path) {
  if (Path.empty() || Path == "-") {
    FFile = stdout;
    FName = "standard output";
    return;
  }
  FName = Path;
  struct stat target;
  if (stat(Path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) Fail("cannot write", EISDIR);
    if (!S_ISREG(target.st_mode)) {
      // A device or a pipe (/dev/stdout, a FIFO) is written in place: a
      // rename would put a regular file where it stands.
      FFile = std::fopen(Path.c_str(), "wb");
      if (!FFile) Fail("cannot open", errno);
      FDirect = true;
      return;
    }
  }
  FPath = Path;
  std::vector<char> temp(Path.begin(), Path.end());
  const char suffix[] = ".tmp-XXXXXX";
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with the terminating zero
  const int fd = mkstemp(temp.data());
  if (fd < 0) Fail("cannot create", errno);
  FTemp = temp.data();
  // mkstemp creates the file for its owner alone; give it the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FFile = fdopen(fd, "wb");
  if (!FFile) {
    const int error = errno;
    close(fd);
    Fail("cannot open", error);
  }
}

TOutput::~TOutput() { Discard(); }

void TOutput::Discard() {
  if (FCommitted) return;
  FCommitted = true;
  if (FFile && FFile != stdout) std::fclose(FFile);
  FFile = nullptr;
  if (!FTemp.empty()) unlink(FTemp.c_str());
}

void TOutput::Fail(const char* What, int Error) {
  Discard();
  throw TFailure(std::string(What) + " " + FName + ": " + std::strerror(Error));
}

void TOutput::Write(const std::string& Text) { Write(Text.data(), Text.size()); }

void TOutput::Write(const void* Data, std::size_t Size) {
  if (Size == 0) return;
  if (std::fwrite(Data, 1, Size, FFile) != Size) Fail("cannot write", errno);
}

void TOutput::Commit() {
  if (std::fflush(FFile) != 0) Fail("cannot write", errno);
  if (FFile == stdout) return;
  // A device or a pipe takes no fsync and stays where it is.
  if (!FDirect && fsync(fileno(FFile)) != 0 && errno != EINVAL) Fail("cannot write", errno);
  std::FILE* file = FFile;
  FFile = nullptr;
  if (std::fclose(file) != 0) Fail("cannot write", errno);
  if (!FDirect && std::rename(FTemp.c_str(), FPath.c_str()) != 0) Fail("cannot rename into", errno);
  FCommitted = true;
}

void WriteFileAtomically(const std::string& Path, const void* Data, std::size_t Size) {
  TOutput out(Path);
  out.Write(Data, Size);
  out.Commit();
}

bool EndsWithNoCase(const std::string& Text, const std::string& Tail) {
  if (Text.size() < Tail.size()) return false;
  for (std::size_t i = 0; i < Tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(Text[Text.size() - Tail.size() + i])) != Tail[i])
      return false;
  return true;
}

}  // namespace cli
