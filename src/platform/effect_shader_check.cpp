#include "platform/effect_shader_check.h"

#include <cstring>
#include <optional>
#include <vector>

namespace lumen {

namespace {

constexpr uint32_t Id(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kPres = Id('P', 'R', 'E', 'S'), kCtab = Id('C', 'T', 'A', 'B'), kPrsi = Id('P', 'R', 'S', 'I'),
                   kFxlc = Id('F', 'X', 'L', 'C'), kClit = Id('C', 'L', 'I', 'T');

bool IsComment(uint32_t token) { return (token & 0xFFFF) == 0xFFFE; }
uint32_t CommentLength(uint32_t token) { return (token >> 16) & 0xFFFF; }

bool KnownOpcode(uint32_t code) {
  switch (code) {
    case 0x1000: case 0x1010: case 0x1030: case 0x1040: case 0x1050: case 0x1060: case 0x1070: case 0x1080:
    case 0x1090: case 0x10A0: case 0x10B0: case 0x10C0: case 0x2000: case 0x2010: case 0x2020: case 0x2030:
    case 0x2040: case 0x2050: case 0x2060: case 0x2080: case 0x3000: case 0x3010: case 0x5000: case 0x5020:
    case 0xA000: case 0xA010: case 0xA020: case 0xA030: case 0xA040: case 0xA050: case 0xA060: case 0xA080:
    case 0xD000: case 0xD020:
      return true;
    default:
      return false;
  }
}

// A NUL-terminated string at an offset inside the table.
bool TableString(const uint8_t* start, uint64_t bytes, uint32_t offset) {
  return offset < bytes && std::memchr(start + offset, 0, bytes - offset) != nullptr;
}

// A constant table block: its bytes after the id token and the header's
// fields, opened only when the header and the array of entries lie inside it.
struct ConstantTable {
  const uint8_t* start = nullptr;
  uint64_t bytes = 0;
  uint32_t version = 0, constants = 0, info = 0;

  uint32_t Word(uint64_t offset) const {
    uint32_t value = 0;
    std::memcpy(&value, start + offset, 4);
    return value;
  }
  uint64_t Entry(uint32_t i) const { return info + uint64_t(i) * 20; }

  static std::optional<ConstantTable> Open(const uint32_t* t, uint32_t count) {
    if (count < 8) return std::nullopt;
    ConstantTable table;
    table.start = reinterpret_cast<const uint8_t*>(t + 1);
    table.bytes = uint64_t(count - 1) * 4;  // after the id token
    const uint32_t size = table.Word(0), creator = table.Word(4), target = table.Word(24);
    table.version = table.Word(8);
    table.constants = table.Word(12);
    table.info = table.Word(16);
    if (size != 28 || table.constants > 4096 || creator >= table.bytes ||
        !TableString(table.start, table.bytes, target) ||
        uint64_t(table.info) + uint64_t(table.constants) * 20 > table.bytes) {
      return std::nullopt;
    }
    return table;
  }
};

// The preshader's constant table, held to everything MojoShader's reader
// expects of it (a table it rejects half-way leaves symbols it still uses):
// sizes and offsets inside the block, strings terminated, plain float
// constants (the only kind preshaders read), no structures.
bool CheckCtab(const uint32_t* t, uint32_t count, uint32_t version) {
  const auto table = ConstantTable::Open(t, count);
  if (!table || table->version != version || table->info >= table->bytes) return false;
  for (uint32_t i = 0; i < table->constants; ++i) {
    const uint64_t entry = table->Entry(i);
    uint16_t set, members;
    std::memcpy(&set, table->start + entry + 4, 2);
    const uint32_t name = table->Word(entry), type = table->Word(entry + 12), defaults = table->Word(entry + 16);
    if (set != 2 || !TableString(table->start, table->bytes, name) || defaults >= table->bytes) return false;
    if (uint64_t(type) + 16 >= table->bytes) return false;
    std::memcpy(&members, table->start + type + 10, 2);
    if (members != 0) return false;
  }
  return true;
}

// A type description inside a shader's own constant table and, for a
// structure, its members' names and types, all inside the table; MojoShader
// follows these offsets without looking where they lead.
bool CheckTypeInfo(const uint8_t* start, uint64_t bytes, uint32_t offset, int depth) {
  if (depth > 4 || uint64_t(offset) + 16 > bytes) return false;
  uint16_t members;
  uint32_t memberInfo;
  std::memcpy(&members, start + offset + 10, 2);
  std::memcpy(&memberInfo, start + offset + 12, 4);
  if (members == 0) return true;
  if (members > 256 || uint64_t(memberInfo) + uint64_t(members) * 8 > bytes) return false;
  for (uint32_t i = 0; i < members; ++i) {
    uint32_t name, type;
    std::memcpy(&name, start + memberInfo + uint64_t(i) * 8, 4);
    std::memcpy(&type, start + memberInfo + uint64_t(i) * 8 + 4, 4);
    if (!TableString(start, bytes, name) || !CheckTypeInfo(start, bytes, type, depth + 1)) return false;
  }
  return true;
}

// The shader's own constant table (not a preshader's): every constant's name,
// type and default value inside the table.
bool CheckShaderCtab(const uint32_t* t, uint32_t count) {
  const auto table = ConstantTable::Open(t, count);
  if (!table) return false;
  for (uint32_t i = 0; i < table->constants; ++i) {
    const uint64_t entry = table->Entry(i);
    const uint32_t name = table->Word(entry), type = table->Word(entry + 12), defaults = table->Word(entry + 16);
    if (!TableString(table->start, table->bytes, name) || !CheckTypeInfo(table->start, table->bytes, type, 0))
      return false;
    if (defaults != 0 && defaults >= table->bytes) return false;
  }
  return true;
}

bool CheckFxlc(const uint32_t* t, uint32_t count) {
  if (count < 2) return false;
  uint32_t instructions = t[1];
  uint32_t at = 2;
  if (instructions > (count - 2) / 2) return false;
  while (instructions--) {
    if (at + 2 > count) return false;
    if (!KnownOpcode(t[at] >> 16)) return false;
    const uint64_t operands = uint64_t(t[at + 1]) + 1;
    at += 2;
    if (operands > 4 || at + operands * 3 > count) return false;
    for (uint64_t k = 0; k < operands; ++k) {
      const uint32_t arrays = t[at], kind = t[at + 1];
      if (arrays != 0) return false;  // indexed arrays are not run here
      if (kind != 1 && kind != 2 && kind != 4 && kind != 7) return false;
      at += 3;
    }
  }
  return true;
}

bool CheckPreshader(const uint32_t* t, uint32_t count) {
  if (count < 1 || t[0] < 0x46580200u || t[0] > 0x46580201u) return false;
  bool seenCtab = false, seenFxlc = false, seenClit = false, seenPrsi = false;
  uint32_t at = 1;
  while (at < count) {
    if (!IsComment(t[at]) || CommentLength(t[at]) > count - at - 1) {
      if (t[at] == 0xFFFF) break;  // the end mark of standalone preshaders
      return false;
    }
    const uint32_t length = CommentLength(t[at]);
    const uint32_t* block = t + at + 1;
    at += 1 + length;
    if (length == 0) continue;
    bool* seen = nullptr;
    bool ok = true;
    switch (block[0]) {
      case kCtab: seen = &seenCtab; ok = CheckCtab(block, length, t[0]); break;
      case kFxlc: seen = &seenFxlc; ok = CheckFxlc(block, length); break;
      case kClit: seen = &seenClit; ok = length >= 2 && block[1] <= (length - 2) / 2; break;
      case kPrsi: seen = &seenPrsi; ok = length >= 8 && (uint64_t(block[7]) + 1) * 2 <= length - 8; break;
      default: return false;
    }
    if (!ok || *seen) return false;
    *seen = true;
  }
  return seenCtab && seenFxlc && seenClit;
}

}  // namespace

bool CheckShaderCode(std::span<const uint8_t> code, bool vertex, std::string* error) {
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  if (code.size() < 8 || code.size() % 4 != 0) return fail("shader code has a bad size");
  std::vector<uint32_t> tokens(code.size() / 4);
  std::memcpy(tokens.data(), code.data(), code.size());
  const uint32_t version = tokens[0];
  const uint32_t kind = version >> 16, model = (version >> 8) & 0xFF;
  if (kind != (vertex ? 0xFFFEu : 0xFFFFu) || (model != 2 && model != 3)) {
    return fail("shader is not a vertex or pixel shader of model 2 or 3");
  }
  // Every place that MojoShader could take for a preshader block is checked,
  // wherever the instruction stream puts it.
  const uint32_t count = static_cast<uint32_t>(tokens.size());
  uint32_t preshaders = 0;
  for (uint32_t at = 1; at + 1 < count; ++at) {
    if (IsComment(tokens[at]) && tokens[at + 1] == kCtab) {
      const uint32_t length = CommentLength(tokens[at]);
      if (length >= 1 && length < count - at && !CheckShaderCtab(&tokens[at + 1], length))
        return fail("shader has a damaged constant table");
    }
    if (!IsComment(tokens[at]) || tokens[at + 1] != kPres) continue;
    const uint32_t length = CommentLength(tokens[at]);
    if (length < 2 || length >= count - at) continue;  // MojoShader does not read these as preshaders
    if (++preshaders > 1) return fail("shader has several preshaders");
    // MojoShader reads length - 2 tokens after the block's id.
    if (!CheckPreshader(&tokens[at + 2], length - 2)) return fail("shader has a damaged preshader");
  }
  return true;
}

}  // namespace lumen
