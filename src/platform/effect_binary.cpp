/*
 * Turns the bytes of a compiled effect into an EffectBinary. ReadEffectBinary moves the FxReader
 * cursor through the parameters, the techniques with their passes, then two lists of object data,
 * while Value follows the offsets those records hold without moving the cursor. The order matters:
 * Value marks object indices with their types, and ReadObjectData needs those marks to tell shader
 * code from text. A failure sticks in the reader, so steps may run on zeros until ok() is next
 * checked. Texture names and shader references are resolved last, once the object data is in.
 */
#include "platform/effect_binary.h"

#include <algorithm>
#include <cstring>

#include "platform/effect_states.h"

namespace lumen {

// Relies on the order of FxType: the sampler kinds must stay together between these two ends.
bool IsSamplerType(FxType type) { return type >= FxType::Sampler && type <= FxType::SamplerCube; }
bool IsTextureType(FxType type) { return type >= FxType::Texture && type <= FxType::TextureCube; }

// A pass without a shader passes -1, which matches none of the indices ReadEffectBinary stores.
// The pointer goes into `shaders` and lasts only until that vector changes.
const FxShader* EffectBinary::FindShader(int32_t object) const {
  for (const FxShader& shader : shaders) {
    if (static_cast<int32_t>(shader.object) == object) return &shader;
  }
  return nullptr;
}

int EffectBinary::FindParameter(const std::string& name) const {
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

namespace {

constexpr uint32_t kMagic = 0xFEFF0901u;
constexpr uint32_t kNoTechnique = 0xFFFFFFFFu;
constexpr uint32_t kMaxObjects = 1u << 16;
constexpr uint32_t kMaxElements = 1u << 16;

// The container's body: every offset inside it is relative to its start.
class FxReader {
 public:
  FxReader(std::span<const uint8_t> body, std::string* error) : body_(body), error_(error) {}

  // Keeps only the first message, since a later failure may just follow from it; ok_ never becomes
  // true again.
  bool Fail(const std::string& message) {
    if (ok_ && error_) *error_ = message;
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }

  // Sequential reading from the cursor.
  uint32_t Next() {
    // Gives 0 and stays in place when the data has run out, so callers can read several words and
    // then check ok() once.
    uint32_t value = 0;
    if (!At(cursor_, &value)) return 0;
    cursor_ += 4;
    return value;
  }
  bool At(uint64_t offset, uint32_t* value) {
    // The sum is made in 64 bits, so an offset near 0xFFFFFFFF cannot wrap round and pass.
    if (offset + 4 > body_.size()) return Fail("effect data ends early");
    std::memcpy(value, body_.data() + offset, 4);
    return true;
  }
  size_t cursor() const { return cursor_; }
  void Seek(size_t offset) {
    if (offset > body_.size()) {
      Fail("effect data ends early");
      return;
    }
    cursor_ = offset;
  }
  size_t remaining() const { return body_.size() - std::min(cursor_, body_.size()); }
  // A count of records of at least recordBytes each that must fit in what remains.
  bool CheckCount(uint32_t count, size_t recordBytes) {
    // A lower bound only, as records with annotations or states take more. It stops a damaged
    // count before it drives a loop or an allocation: 100 parameters at 16 bytes need 1600 bytes
    // left.
    if (uint64_t(count) * recordBytes > remaining()) return Fail("effect count exceeds the data");
    return true;
  }
  std::span<const uint8_t> Bytes(uint32_t length) {
    if (length > remaining()) {
      Fail("effect object ends past the data");
      return {};
    }
    std::span<const uint8_t> bytes = body_.subspan(cursor_, length);
    // Objects are padded to four bytes: a length of 5 moves the cursor by 8. The clamp lets the
    // last object go without its padding.
    cursor_ += (uint64_t(length) + 3) & ~uint64_t(3);
    cursor_ = std::min(cursor_, body_.size());
    return bytes;
  }
  // A length-prefixed string at an offset, up to its first NUL.
  std::string String(uint32_t offset) {
    uint32_t length = 0;
    if (!At(offset, &length)) return {};
    if (uint64_t(offset) + 4 + length > body_.size()) {
      Fail("effect string ends past the data");
      return {};
    }
    const char* text = reinterpret_cast<const char*>(body_.data() + offset + 4);
    return std::string(text, strnlen(text, length));
  }

  std::vector<FxType> objectTypes;
  std::vector<std::string> objectNames;

  // A value (parameter, annotation or state value) from its type and value offsets.
  bool Value(uint32_t typeOffset, uint32_t valueOffset, int depth, FxParameter* out);

 private:
  // The last mark for an index wins. Objects that stay unmarked keep the type Void and are read as
  // text.
  bool MarkObject(uint32_t index, FxType type) {
    if (index >= objectTypes.size()) return Fail("effect object index out of range");
    objectTypes[index] = type;
    return true;
  }

  std::span<const uint8_t> body_;
  std::string* error_;
  size_t cursor_ = 0;
  bool ok_ = true;
};

// Reads five header words at typeOffset (type, class, name, semantic, elements), then reads
// valueOffset according to the class. True does not vouch for the two strings, so callers must
// also look at ok().
bool FxReader::Value(uint32_t typeOffset, uint32_t valueOffset, int depth, FxParameter* out) {
  // Only sampler states recurse. Parameters start at depth 0, annotations and pass states at 1, so
  // a sampler parameter may hold a sampler (1) that holds another (2), whose states (3) are
  // refused. This ends data whose offsets lead back to themselves.
  if (depth > 2) return Fail("effect values nest too deeply");
  uint32_t header[5];
  for (uint32_t i = 0; i < 5; ++i) {
    if (!At(uint64_t(typeOffset) + 4 * i, &header[i])) return false;
  }
  if (header[0] > static_cast<uint32_t>(FxType::VertexShader)) return Fail("unknown effect value type");
  if (header[1] > static_cast<uint32_t>(FxClass::Struct)) return Fail("unknown effect value class");
  out->type = static_cast<FxType>(header[0]);
  out->valueClass = static_cast<FxClass>(header[1]);
  out->name = String(header[2]);
  out->semantic = String(header[3]);
  out->elements = header[4];
  if (out->elements > kMaxElements) return Fail("effect array too large");
  const uint32_t count = std::max<uint32_t>(out->elements, 1);
  switch (out->valueClass) {
    case FxClass::Scalar:
    case FxClass::Vector:
    case FxClass::MatrixRows:
    case FxClass::MatrixColumns: {
      if (out->type < FxType::Bool || out->type > FxType::Float) return Fail("effect number of a non-number type");
      if (!At(uint64_t(typeOffset) + 20, &out->columns) || !At(uint64_t(typeOffset) + 24, &out->rows)) return false;
      if (out->columns < 1 || out->columns > 4 || out->rows < 1 || out->rows > 4) {
        return Fail("effect value has a bad shape");
      }
      const uint64_t registers = uint64_t(out->rows) * count;
      if (uint64_t(valueOffset) + registers * out->columns * 4 > body_.size()) {
        return Fail("effect value ends past the data");
      }
      // The container packs values without gaps, but a register has four words, so rows are copied
      // singly and the rest stays 0. A float3 array of 2 gives 2 registers: 24 bytes read, 8 words
      // stored.
      out->registers.assign(registers * 4, 0);
      for (uint64_t r = 0; r < registers; ++r) {
        std::memcpy(&out->registers[r * 4], body_.data() + valueOffset + r * out->columns * 4, out->columns * 4);
      }
      return true;
    }
    case FxClass::Object: {
      if (IsSamplerType(out->type)) {
        uint32_t states = 0;
        if (!At(valueOffset, &states)) return false;
        if (uint64_t(states) * 16 > body_.size()) return Fail("effect sampler has too many states");
        for (uint32_t i = 0; i < states; ++i) {
          uint32_t record[4];
          for (uint32_t k = 0; k < 4; ++k) {
            if (!At(uint64_t(valueOffset) + 4 + 16 * i + 4 * k, &record[k])) return false;
          }
          FxParameter value;
          if (!Value(record[2], record[3], depth + 1, &value)) return false;
          FxState state;
          // Clears bits 0x80 and 0x20, so 0xA4 and 0x04 give the same state number; the comparison
          // with kFxSamplerTexture uses the cleared form.
          state.type = record[0] & ~0xA0u;
          state.valueType = value.type;
          if (value.valueClass == FxClass::Object) {
            state.values.push_back(value.object);
            // The inner Value call has marked this object by its own type. The sampler's type now
            // replaces that, so the object's data will be read as text, for use as textureName.
            if (state.type == kFxSamplerTexture && !MarkObject(value.object, out->type)) return false;
          } else {
            state.values = value.registers;
          }
          out->samplerStates.push_back(std::move(state));
        }
        return true;
      }
      if (out->type < FxType::String) return Fail("effect object of a number type");
      // Checks the whole list at once, which is why the result of At in the loop can be ignored.
      if (uint64_t(valueOffset) + uint64_t(count) * 4 > body_.size()) return Fail("effect object list ends early");
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        At(uint64_t(valueOffset) + 4 * i, &index);
        if (!MarkObject(index, out->type)) return false;
        if (i == 0) out->object = index;
      }
      return true;
    }
    case FxClass::Struct:
      return Fail("effect structure values are not supported");
  }
  return Fail("unknown effect value class");
}

// Annotations are read and dropped. Going through them still moves the cursor to what follows,
// checks their values and marks their objects.
bool ReadAnnotations(FxReader& reader, uint32_t count) {
  if (!reader.CheckCount(count, 8)) return false;
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    const uint32_t typeOffset = reader.Next(), valueOffset = reader.Next();
    FxParameter ignored;
    reader.Value(typeOffset, valueOffset, 1, &ignored);
  }
  return reader.ok();
}

bool ReadPass(FxReader& reader, FxPass* pass) {
  const uint32_t nameOffset = reader.Next(), annotations = reader.Next(), states = reader.Next();
  if (!reader.ok()) return false;
  pass->name = reader.String(nameOffset);
  if (!ReadAnnotations(reader, annotations) || !reader.CheckCount(states, 16)) return false;
  for (uint32_t i = 0; i < states && reader.ok(); ++i) {
    FxState state;
    state.type = reader.Next();
    reader.Next();
    const uint32_t typeOffset = reader.Next(), valueOffset = reader.Next();
    FxParameter value;
    if (!reader.ok() || !reader.Value(typeOffset, valueOffset, 1, &value)) return false;
    state.valueType = value.type;
    if (value.valueClass == FxClass::Object) {
      state.values.push_back(value.object);
      // If a pass sets the same shader state twice, the later one counts here, though both stay in
      // `states`.
      if (state.type == kFxStateVertexShader) pass->vertexShader = static_cast<int32_t>(value.object);
      if (state.type == kFxStatePixelShader) pass->pixelShader = static_cast<int32_t>(value.object);
    } else {
      state.values = value.registers;
    }
    pass->states.push_back(std::move(state));
  }
  return reader.ok();
}

// Shader code and object names, stored after the techniques.
bool ReadObjectData(FxReader& reader, EffectBinary* out, uint32_t object, uint32_t length) {
  // The callers must have checked `object` against the object count, as the tables below are
  // indexed without a test. Parameters and techniques must be read first, since their values
  // supply the types.
  std::span<const uint8_t> bytes = reader.Bytes(length);
  if (!reader.ok()) return false;
  const FxType type = reader.objectTypes[object];
  if (type == FxType::PixelShader || type == FxType::VertexShader) {
    if (out->FindShader(static_cast<int32_t>(object))) return reader.Fail("effect shader stored twice");
    out->shaders.push_back({object, type == FxType::VertexShader, {bytes.begin(), bytes.end()}});
  } else {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    reader.objectNames[object] = std::string(text, strnlen(text, bytes.size()));
  }
  return true;
}

}  // namespace

// `error` may be null and is written only on failure. `out` is filled along the way, so after
// false it can hold part of an effect.
bool ReadEffectBinary(std::span<const uint8_t> bytes, EffectBinary* out, std::string* error) {
  *out = EffectBinary();
  std::string ignored;
  if (!error) error = &ignored;
  if (bytes.size() < 8) {
    *error = "effect data too short";
    return false;
  }
  uint32_t magic = 0, start = 0;
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&start, bytes.data() + 4, 4);
  if (magic != kMagic) {
    *error = "not a compiled effect (fx_2_0)";
    return false;
  }
  FxReader reader(bytes.subspan(8), error);
  // `start` counts from the byte after the first eight: a start of 16 means byte 24 of the input.
  reader.Seek(start);
  const uint32_t parameterCount = reader.Next(), techniqueCount = reader.Next();
  reader.Next();
  const uint32_t objectCount = reader.Next();
  if (!reader.ok()) return false;
  if (objectCount > kMaxObjects || objectCount > bytes.size()) return reader.Fail("effect has too many objects");
  // Must be sized before the first Value call, because MarkObject refuses indices beyond this
  // table.
  reader.objectTypes.assign(objectCount, FxType::Void);
  reader.objectNames.assign(objectCount, {});

  if (!reader.CheckCount(parameterCount, 16)) return false;
  for (uint32_t i = 0; i < parameterCount; ++i) {
    const uint32_t typeOffset = reader.Next(), valueOffset = reader.Next();
    reader.Next();  // flags
    const uint32_t annotations = reader.Next();
    if (!reader.ok() || !ReadAnnotations(reader, annotations)) return false;
    FxParameter parameter;
    if (!reader.Value(typeOffset, valueOffset, 0, &parameter)) return false;
    out->parameters.push_back(std::move(parameter));
  }

  if (!reader.CheckCount(techniqueCount, 12)) return false;
  for (uint32_t i = 0; i < techniqueCount; ++i) {
    FxTechnique technique;
    const uint32_t nameOffset = reader.Next(), annotations = reader.Next(), passes = reader.Next();
    if (!reader.ok()) return false;
    technique.name = reader.String(nameOffset);
    if (!ReadAnnotations(reader, annotations) || !reader.CheckCount(passes, 12)) return false;
    // CheckCount comes first so that a damaged count cannot cause a huge allocation here.
    technique.passes.resize(passes);
    for (FxPass& pass : technique.passes) {
      if (!ReadPass(reader, &pass)) return false;
    }
    out->techniques.push_back(std::move(technique));
  }

  const uint32_t smallCount = reader.Next(), largeCount = reader.Next();
  if (!reader.ok() || !reader.CheckCount(smallCount, 8)) return false;
  for (uint32_t i = 0; i < smallCount; ++i) {
    const uint32_t object = reader.Next(), length = reader.Next();
    if (!reader.ok()) return false;
    if (object >= objectCount) return reader.Fail("effect object index out of range");
    if (!ReadObjectData(reader, out, object, length)) return false;
  }
  if (!reader.CheckCount(largeCount, 24)) return false;
  // The list above names objects directly; this one names the state that refers to the object.
  // With kNoTechnique, `index` is a parameter and `state` one of its sampler states; otherwise
  // they are a pass and a state of that pass.
  for (uint32_t i = 0; i < largeCount; ++i) {
    const uint32_t technique = reader.Next(), index = reader.Next();
    reader.Next();
    const uint32_t state = reader.Next(), kind = reader.Next(), length = reader.Next();
    if (!reader.ok()) return false;
    const FxState* owner = nullptr;
    if (technique == kNoTechnique) {
      if (index < out->parameters.size() && state < out->parameters[index].samplerStates.size()) {
        owner = &out->parameters[index].samplerStates[state];
      }
    } else if (technique < out->techniques.size() && index < out->techniques[technique].passes.size() &&
               state < out->techniques[technique].passes[index].states.size()) {
      owner = &out->techniques[technique].passes[index].states[state];
    }
    // A state holding numbers also fills `values`, so values[0] may be no object index at all and
    // is checked before it indexes the object tables.
    if (!owner || owner->values.empty() || owner->values[0] >= objectCount) {
      return reader.Fail("effect object refers to no state");
    }
    if (kind == 2) return reader.Fail("effect shader arrays chosen at run time are not supported");
    if (!ReadObjectData(reader, out, owner->values[0], length)) return false;
  }

  // Samplers name the texture parameter they read through a named object.
  for (FxParameter& parameter : out->parameters) {
    for (FxState& state : parameter.samplerStates) {
      if (state.type != kFxSamplerTexture || state.values.empty()) continue;
      state.textureName = reader.objectNames[state.values[0]];
      // Without a stored name, take the texture parameter with the same object index; if several
      // share it, the last one wins.
      if (state.textureName.empty()) {
        for (const FxParameter& texture : out->parameters) {
          if (IsTextureType(texture.type) && texture.object == state.values[0]) state.textureName = texture.name;
        }
      }
    }
  }
  // Every shader a pass names must be present.
  for (const FxTechnique& technique : out->techniques) {
    for (const FxPass& pass : technique.passes) {
      // Possible only now, because shader code is stored after the passes that use it. An index of
      // -1 means the pass sets no such shader.
      if ((pass.vertexShader >= 0 && !out->FindShader(pass.vertexShader)) ||
          (pass.pixelShader >= 0 && !out->FindShader(pass.pixelShader))) {
        return reader.Fail("effect pass names a shader that is not stored");
      }
    }
  }
  if (out->techniques.empty()) return reader.Fail("effect has no technique");
  // Catches failures that did not stop the reading at once, such as a bad name offset in the last
  // pass.
  return reader.ok();
}

}  // namespace lumen
