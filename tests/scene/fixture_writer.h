// Writes the primitive encodings of a scene document one by one, so test
// fixtures spell out their record layouts without the classes under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/stream.h"

namespace lumen::fixtures {

struct FixtureWriter {
  QV_IOF_W out;
  void Str(const std::u16string& s) { out.WriteString(s); }
  void Head(const std::u16string& name, int32_t version) {
    Str(name);
    out.WriteInt(version);
  }
  void I(int32_t v) { out.WriteInt(v); }
  void U(uint32_t v) { out.WriteUInt(v); }
  void F(float v) { out.WriteFloat(v); }
  void B(uint8_t v) { out.WriteByte(v); }
  void Link(const std::u16string& path, int64_t stamp) {
    Str(path);
    out.WriteInt64(stamp);
  }
  void Bytes(const std::vector<uint8_t>& b) { out.WriteBytes(b); }
  void Resource(int32_t id, const std::u16string& lib, const std::vector<uint8_t>& data, const std::u16string& key) {
    I(id);
    Str(lib);
    Bytes(data);
    Str(key);
  }
};

}  // namespace lumen::fixtures
