#include "document/document_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "document/load_error.h"
#include "document/pe_resources.h"

namespace lumen {
namespace {

// Reads at most this much per read(2) call; Linux caps single reads near 2 GiB anyway.
constexpr size_t kReadChunk = size_t{1} << 24;

std::string ResourceLabel(uint32_t id) {
  std::string label;
  for (char16_t c : kDocumentResourceType) label += static_cast<char>(c);  // the type name is ASCII
  return label + " " + std::to_string(id);
}

std::string ErrnoText(int error) { return std::strerror(error); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Picks the document out of `bytes`, which `owner` keeps alive. `source`
// names where the bytes came from, for error details.
ByteBlock SelectDocument(const std::shared_ptr<const void>& owner, std::span<const uint8_t> bytes,
                         uint32_t resourceId, const std::string& source) {
  if (LooksLikePeImage(bytes)) {
    const PeLookup lookup = LocatePeResource(bytes, kDocumentResourceType, resourceId);
    if (lookup.status != PeLookupStatus::kFound) {
      throw LoadError("no resource " + ResourceLabel(resourceId) + " in " + source + " (" +
                      PeLookupStatusText(lookup.status) + ")");
    }
    if (lookup.data.empty()) {
      throw LoadError("resource " + ResourceLabel(resourceId) + " in " + source + " is empty");
    }
    return ByteBlock(owner, lookup.data.data(), lookup.data.size());
  }
  if (bytes.empty()) throw LoadError(source + " is empty");
  return ByteBlock(owner, bytes.data(), bytes.size());
}

}  // namespace

ByteBlock LoadDocumentBytes(const std::filesystem::path& path, uint32_t resourceId) {
  const std::string name = path.string();
  // O_NONBLOCK keeps open(2) from waiting on a FIFO; it changes nothing for
  // regular files, the only kind read below.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    const int error = errno;
    throw LoadError("cannot open " + name + ": " + ErrnoText(error));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    const int error = errno;
    throw LoadError("cannot stat " + name + ": " + ErrnoText(error));
  }
  if (S_ISDIR(info.st_mode)) throw LoadError(name + " is a directory");
  if (!S_ISREG(info.st_mode)) throw LoadError(name + " is not a regular file");
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > kMaxDocumentFileSize) {
    throw LoadError(name + " is larger than " + std::to_string(kMaxDocumentFileSize) + " bytes");
  }
  const size_t size = static_cast<size_t>(info.st_size);
  if (size == 0) throw LoadError(name + " is empty");

  std::shared_ptr<uint8_t[]> buffer;
  try {
    buffer.reset(new uint8_t[size]);
  } catch (const std::bad_alloc&) {
    throw LoadError("not enough memory to read " + name + " (" + std::to_string(size) + " bytes)");
  }
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(file.get(), buffer.get() + got, std::min(size - got, kReadChunk));
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      throw LoadError("cannot read " + name + ": " + ErrnoText(error));
    }
    if (n == 0) throw LoadError(name + " shrank while it was read");
    got += static_cast<size_t>(n);
  }
  return SelectDocument(buffer, std::span<const uint8_t>(buffer.get(), size), resourceId, name);
}

ByteBlock DocumentBytesFromMemory(ByteBlock bytes, uint32_t resourceId) {
  // Sub-blocks keep a copy of the source block, which holds its owner.
  auto keep = std::make_shared<const ByteBlock>(std::move(bytes));
  return SelectDocument(keep, keep->span(), resourceId, "the in-memory document");
}

}  // namespace lumen
