// The one failure a document load reports: the media could not be loaded.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumen {

// The start-up failure code shown as "Could not load required media.".
inline constexpr uint32_t kErrMediaLoad = 0x8200000B;
inline constexpr const char* kMediaLoadMessage = "Could not load required media.";

// Thrown by the document reader when a document is cut, malformed or foreign.
// `detail` says what went wrong for logs and tools; users see only the message.
class LoadError : public std::runtime_error {
 public:
  explicit LoadError(std::string detail)
      : std::runtime_error(kMediaLoadMessage), detail_(std::move(detail)) {}
  uint32_t Code() const { return kErrMediaLoad; }
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

}  // namespace lumen
