#include "document/doc_res_manager.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>

#include "document/resource_library.h"
#include "platform/builtin_effect.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "platform/font.h"
#include "platform/mesh.h"
#include "platform/mojo_effect.h"
#include "platform/picture_decode.h"
#include "platform/surface_ops.h"

namespace lumen {
namespace {

constexpr size_t kMinKeyBytes = kMinStringBytes + 8;
constexpr size_t kMinRecordBytes = 4 + kMinStringBytes + 4 + kMinStringBytes;

void VisitKey(FieldVisitor& v, LinkKey& key) {
  v.String("path", key.path);
  v.Int64("stamp", key.stamp);
}

void VisitResourceMap(FieldVisitor& v, const char* name, std::vector<ResourceMapEntry>& map) {
  VisitList(v, name, map, kMinKeyBytes + 4, [](FieldVisitor& fv, ResourceMapEntry& entry) {
    fv.BeginObject(nullptr);
    VisitKey(fv, entry.key);
    VisitList(fv, "records", entry.records, kMinRecordBytes,
              [](FieldVisitor& rv, ResourceRecord& r) { rv.Resource(nullptr, r); });
    fv.EndObject();
  });
}

}  // namespace

void QV_DocResManager::Persist(FieldVisitor& v) {
  const int32_t version = tag_.version;
  VisitResourceMap(v, "pictures", stored_.pictures);
  VisitList(v, "frameTimes", stored_.frameTimes, kMinKeyBytes + 4,
            [](FieldVisitor& fv, FrameTimesEntry& entry) {
              fv.BeginObject(nullptr);
              VisitKey(fv, entry.key);
              VisitList(fv, "times", entry.times, 4,
                        [](FieldVisitor& tv, float& t) { tv.Float(nullptr, t); });
              fv.EndObject();
            });
  if (version != 1) VisitResourceMap(v, "rawFiles", stored_.rawFiles);
  if (version != 1 && version != 2) {
    VisitList(v, "guidPictures", stored_.guidPictures, 2 * kMinStringBytes + 1 + 4 + kMinStringBytes,
              [](FieldVisitor& fv, GuidPictureEntry& entry) {
                fv.BeginObject(nullptr);
                fv.String("guid", entry.guidText);
                if (fv.IntoObject()) entry.guid = ParseGuid(entry.guidText).value_or(Guid{});
                fv.String("name", entry.name);
                fv.Byte("flag", entry.flag);
                fv.Blob("picture", entry.picture);
                fv.EndObject();
              });
  }
}

}  // namespace lumen

// ---- run time ---------------------------------------------------------------

namespace lumen {
namespace {

// Links made from embedded records without a library id are numbered by a
// process-wide counter, so each is unique within the run.
std::atomic<int64_t> g_embeddedLinkCounter{0};

qv_string FoldCase(std::u16string_view s) {
  qv_string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

ResourceRecord LibraryRecord(const LinkKey& link) {
  ResourceRecord r;
  r.resourceId = static_cast<int32_t>(link.stamp & 0xFFFFFFFF);
  r.libraryName = link.path;
  return r;
}

// A library record with the library's bytes of that id and kind, when it has them.
ResourceRecord FetchLibraryRecord(const LinkKey& link, ResourceKind kind) {
  ResourceRecord r = LibraryRecord(link);
  if (const ResourceLibrary* library = FindResourceLibrary(link.path))
    if (auto bytes = (*library)(kind, static_cast<uint32_t>(r.resourceId)))
      r.data = ByteBlock(nullptr, bytes->data(), bytes->size());
  return r;
}

}  // namespace

QV_DocResManager::QV_DocResManager() = default;

QV_DocResManager::~QV_DocResManager() { ReleaseDeviceObjects(); }

TextureInfo QV_DocResManager::TextureFromBytes(std::span<const uint8_t> bytes) {
  TextureInfo info;
  if (!device_ || bytes.empty()) return info;
  // No larger than a texture can be, nor than any target the picture is drawn to.
  const uint32_t maxSide = std::min(kMaxDecodedSide, device_->MaxTextureSide());
  // The budget is checked from the header, before anything is decoded.
  const auto size = PictureSizeForDecode(bytes, maxSide);
  if (!size) return info;
  const uint64_t pixels = uint64_t(size->decoded.width) * size->decoded.height;
  if (pixels > kPicturePixelBudget - picturePixels_) {
    if (!budgetReported_) {
      std::cerr << "lumen-scene: the document's pictures need more than " << kPicturePixelBudget
                << " decoded pixels; those past it are left empty\n";
      budgetReported_ = true;
    }
    return info;
  }
  auto picture = DecodePicture(bytes, maxSide);
  if (!picture) return info;
  info.texture = device_->CreateTextureFromImage(picture->image);
  if (!info.texture) return info;
  picturePixels_ += uint64_t(picture->image.width) * picture->image.height;
  info.width = picture->sourceWidth;
  info.height = picture->sourceHeight;
  info.aspect = info.width ? static_cast<float>(info.height) / static_cast<float>(info.width) : 1.0f;
  return info;
}

TextureInfo QV_DocResManager::CreateTexture(const ResourceRecord& record) {
  if (!record.key.empty() && !record.data.empty()) return TextureFromBytes(record.data.span());
  if (!record.key.empty()) {
    // A picture the document names on disk: read only when it is a regular file of bounded size.
    auto it = diskCache_.find(record.key);
    if (it != diskCache_.end()) return it->second;
    TextureInfo info;
    if (device_) {
      if (auto bytes = ReadPictureFile(std::filesystem::path(ToUtf8(record.key)))) info = TextureFromBytes(*bytes);
    }
    return diskCache_[record.key] = info;
  }
  // A library record. The document's own copy is what its author saw, so it
  // comes first; the library (our common pack, or the program itself for an
  // empty name) fills in what the document does not carry.
  auto key = std::make_pair(FoldCase(record.libraryName), record.resourceId);
  auto it = libraryCache_.find(key);
  if (it != libraryCache_.end()) return it->second;
  TextureInfo info = TextureFromBytes(record.data.span());
  if (!info.texture) {
    if (const ResourceLibrary* library = FindResourceLibrary(record.libraryName)) {
      if (auto bytes = (*library)(ResourceKind::kQvd, static_cast<uint32_t>(record.resourceId)))
        info = TextureFromBytes(*bytes);
    }
  }
  if (!info.texture) {
    info.width = 800;
    info.height = 600;
    info.aspect = 600.0f / 800.0f;
  }
  return libraryCache_[key] = info;
}

void QV_DocResManager::Prepare(Device* device) {
  device_ = device;
  for (auto& entry : stored_.frameTimes) frameTimes_[entry.key] = entry.times;
  // Map A in key order: a texture per record.
  std::map<LinkKey, const std::vector<ResourceRecord>*> pictures;
  for (const auto& entry : stored_.pictures) pictures[entry.key] = &entry.records;
  for (const auto& [key, records] : pictures) {
    rawRecords_[key] = *records;
    TextureSet& set = textureSets_[key];
    set.textures.assign(records->size(), nullptr);
    for (size_t i = 0; i < records->size(); ++i) {
      TextureInfo info = CreateTexture((*records)[i]);
      set.textures[i] = info.texture;
      set.Take(info);
    }
    if (records->size() > 1) {
      auto times = frameTimes_.find(key);
      set.frameTimes = times == frameTimes_.end() ? std::vector<float>{} : times->second;
    }
  }
  for (const auto& entry : stored_.rawFiles) rawRecords_[entry.key] = entry.records;
  for (const auto& entry : stored_.guidPictures)
    guidPictures_[entry.guid] = TextureFromBytes(entry.picture.data.span()).texture;
}

TextureSet& QV_DocResManager::GetTextures(const LinkKey& link) {
  TextureSet& set = textureSets_[link];
  if (!set.textures.empty() && set.textures.front()) return set;
  if (link.IsLibraryLinkPath()) {
    auto& records = rawRecords_[link];
    if (records.empty()) records.push_back(LibraryRecord(link));
    TextureInfo info = CreateTexture(records.front());
    set.textures = {info.texture};
    set.Take(info);
  }
  return set;
}

TextureSet& QV_DocResManager::GetLibraryFrames(const LinkKey& link) {
  TextureSet& set = textureSets_[link];
  if (!set.textures.empty() && set.textures.front()) return set;
  // A library resource holding frame times and then one record per frame.
  const ResourceLibrary* library = FindResourceLibrary(link.path);
  if (!library) library = FindResourceLibrary(u"");
  if (!library) return set;
  auto bytes = (*library)(ResourceKind::kQvd, static_cast<uint32_t>(link.stamp & 0xFFFF));
  if (!bytes || bytes->empty()) return set;
  try {
    QV_IOF_R in(*bytes);
    std::vector<float> times(in.ReadCount(4));
    for (float& t : times) in.ReadFloat(&t);
    std::vector<ResourceRecord> records(in.ReadCount(16));
    for (auto& r : records) in.ReadResource(&r);
    set.frameTimes = std::move(times);
    rawRecords_[link] = records;
    set.textures.assign(records.size(), nullptr);
    for (size_t i = 0; i < records.size(); ++i) {
      TextureInfo info = CreateTexture(records[i]);
      set.textures[i] = info.texture;
      set.Take(info);
    }
  } catch (const LoadError&) {
    // A malformed frame list leaves the set as it was; a later call tries again.
  }
  return set;
}

const ResourceRecord* QV_DocResManager::GetRecord(const LinkKey& link) {
  auto& records = rawRecords_[link];
  if (records.empty() && LowerExtension(link.path) == u".dll")
    records.push_back(FetchLibraryRecord(link, ResourceKind::kQvd));
  return records.empty() ? nullptr : &records.front();
}

std::shared_ptr<Texture> QV_DocResManager::GetGuidTexture(const Guid& guid) { return guidPictures_[guid]; }

void QV_DocResManager::CopyGuidPicture(const Guid& guid, RenderTargetPair& canvas) {
  auto picture = guidPictures_.find(guid);
  if (picture == guidPictures_.end() || !picture->second || !canvas.Current()) return;
  D3DXLoadSurfaceFromSurface(*canvas.Current()->GetSurfaceLevel(0), *picture->second->GetSurfaceLevel(0),
                             D3DX_FILTER_TRIANGLE);
}

RenderTargetPair& QV_DocResManager::GetCanvas(const Guid& guid) {
  auto it = canvases_.find(guid);
  if (it != canvases_.end()) return it->second;
  RenderTargetPair& canvas = canvases_[guid];
  if (device_) {
    canvas.CreateTargets(*device_, 512, 512);
    CopyGuidPicture(guid, canvas);
  }
  return canvas;
}

LinkKey QV_DocResManager::ImageLinkFromRecord(const ResourceRecord& record) {
  LinkKey key = record.resourceId != 0 ? LinkKey{record.libraryName, record.resourceId}
                                       : LinkKey{record.key, g_embeddedLinkCounter++};
  auto& records = rawRecords_[key];
  if (records.empty()) records.push_back(record);
  TextureInfo info = CreateTexture(record);
  TextureSet& set = textureSets_[key];
  set.textures = {info.texture};
  set.Take(info);
  return key;
}

LinkKey QV_DocResManager::ImageLinkFromRecords(const std::vector<ResourceRecord>& records,
                                               const std::vector<float>& frameTimes) {
  if (records.empty()) return {};
  const ResourceRecord& first = records.front();
  LinkKey key = first.resourceId != 0 ? LinkKey{first.libraryName, first.resourceId}
                                      : LinkKey{first.key, g_embeddedLinkCounter++};
  TextureSet& set = textureSets_[key];
  if (set.textures.empty()) {
    auto& raw = rawRecords_[key];
    for (const auto& r : records) {
      raw.push_back(r);
      TextureInfo info = CreateTexture(r);
      set.textures.push_back(info.texture);
      set.Take(info);
    }
  }
  set.frameTimes = frameTimes;
  return key;
}

std::shared_ptr<Texture> QV_DocResManager::GetBuiltInTexture(uint32_t id) {
  auto it = builtInCache_.find(id);
  if (it != builtInCache_.end()) return it->second;
  std::shared_ptr<Texture> texture;
  if (const ResourceLibrary* own = FindResourceLibrary(u""))
    if (auto bytes = (*own)(ResourceKind::kQvd, id)) texture = TextureFromBytes(*bytes).texture;
  return builtInCache_[id] = texture;
}

std::shared_ptr<Effect> QV_DocResManager::GetEffect(const LinkKey& link) {
  std::shared_ptr<Effect>& effect = effects_[link];
  if (effect || !device_) return effect;
  auto& records = rawRecords_[link];
  if (records.empty()) records.push_back(FetchLibraryRecord(link, ResourceKind::kRcData));
  const ResourceRecord& record = records.front();
  if (!record.data.empty()) effect = CreateCompiledEffect(*device_, record.data.span());
  // A library effect the document does not carry: our own effect of that library and id.
  if (!effect && link.IsLibraryLinkPath())
    effect = FindBuiltInEffect(*device_, ToUtf8(link.path), static_cast<uint32_t>(link.stamp & 0xFFFFFFFF));
  return effect;
}

const MeshData& QV_DocResManager::GetMesh(const LinkKey& link, uint32_t vertexSize) {
  std::unique_ptr<MeshData>& mesh = meshes_[link];
  if (!mesh) mesh = std::make_unique<MeshData>();
  // The byte copy into the buffers only matches the 32-byte layout.
  if (mesh->vertexCount == 0 && device_ && vertexSize == sizeof(MeshVertex)) {
    if (const ResourceRecord* record = GetRecord(link); record && !record->data.empty())
      *mesh = LoadMeshFromX(*device_, record->data.span());
  }
  return *mesh;
}

std::shared_ptr<Font> QV_DocResManager::GetFont(const Guid& guid, const FontMediaParam& param) {
  std::shared_ptr<Font>& font = fonts_[guid];
  font.reset();
  if (!device_) return nullptr;
  FontDesc desc;
  desc.height = static_cast<int32_t>(param.height);
  desc.weight = param.weight;
  desc.italic = param.italic != 0;
  desc.faceName = param.faceName;
  font = Font::Create(*device_, desc);
  return font;
}

void QV_DocResManager::ReleaseDeviceObjects() {
  for (auto& [guid, canvas] : canvases_) canvas.Release();
  for (auto& [key, effect] : effects_)
    if (effect) effect->OnLostDevice();
  for (auto& [guid, font] : fonts_)
    if (font) font->OnLostDevice();
}

void QV_DocResManager::RestoreDeviceObjects() {
  if (!device_) return;
  for (auto& [key, effect] : effects_)
    if (effect) effect->OnResetDevice();
  for (auto& [guid, font] : fonts_)
    if (font) font->OnResetDevice();
  for (auto& [guid, canvas] : canvases_) {
    canvas.CreateTargets(*device_, canvas.Width() ? canvas.Width() : 512, canvas.Height() ? canvas.Height() : 512);
    CopyGuidPicture(guid, canvas);
  }
}

}  // namespace lumen
