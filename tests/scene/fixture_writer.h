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
  // A show of one slide up to its object list: the version string, the show,
  // the slide (fades 1 and 1, shown 10, the name, slide time 1000) and a
  // version-1 layer. The object list, the sound list, the music list and
  // the store follow.
  void OneSlideHead(const std::u16string& slideName) {
    Str(u"ORV v 4.0.0");
    Head(u"QV_SlideShow_Light", 1);
    I(1);
    Head(u"QV_SlideContainer", 4);
    U(1);
    U(1);
    U(10);
    I(0);
    Str(slideName);
    U(1000);
    Head(u"QV_2D_Light", 1);
  }
};

}  // namespace lumen::fixtures
