// The resource store record: every embedded picture, effect and mesh file of
// a document, keyed by link, plus GUID-keyed pictures.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "document/class_registry.h"
#include "document/render_target_pair.h"
#include "document/file_link.h"
#include "document/guid.h"

namespace lumen {

struct ResourceMapEntry {
  LinkKey key;
  std::vector<ResourceRecord> records;  // one per frame for pictures
};

struct FrameTimesEntry {
  LinkKey key;
  std::vector<float> times;  // seconds
};

struct GuidPictureEntry {
  qv_string guidText;  // as stored
  Guid guid;           // parsed; all zero when the text is not a GUID
  qv_string name;
  uint8_t flag = 0;
  NamedBlob picture;
};

// The stored maps in stored order. Map C exists from version 2, map D from version 3.
struct DocResStoredForm {
  std::vector<ResourceMapEntry> pictures;      // map A
  std::vector<FrameTimesEntry> frameTimes;     // map B
  std::vector<ResourceMapEntry> rawFiles;      // map C: effects, meshes, other files
  std::vector<GuidPictureEntry> guidPictures;  // map D
};

class Device;
class Effect;
class Font;
class Texture;
class FontMediaParam;
struct MeshData;

// One created texture with the size of the picture it came from.
struct TextureInfo {
  std::shared_ptr<Texture> texture;
  uint32_t width = 0, height = 0;  // source pixels, not the texture's
  float aspect = 1.0f;             // height / width
};

// What a picture link resolves to: one texture per frame and the animation
// state consumers advance themselves.
struct TextureSet {
  std::vector<std::shared_ptr<Texture>> textures;
  std::vector<float> frameTimes;  // seconds; empty unless animated
  uint32_t width = 0, height = 0;
  float aspect = 1.0f;
  float lastSwitchTime = 0.0f;
  uint32_t currentFrame = 0;

  void Take(const TextureInfo& info) {
    width = info.width;
    height = info.height;
    aspect = info.aspect;
  }
};

class QV_DocResManager : public QV_IOF_Item {
 public:
  // The decoded pixels all pictures of one store may take (256 MiB as
  // A8R8G8B8; each picture is at most kMaxDecodedSide on its long side).
  // Pictures past it stay empty, as pictures that fail to decode do, and the
  // first one refused says so on stderr.
  static constexpr uint64_t kPicturePixelBudget = uint64_t(1) << 26;

  QV_DocResManager();
  ~QV_DocResManager() override;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  DocResStoredForm& Stored() { return stored_; }
  const DocResStoredForm& Stored() const { return stored_; }

  // Fills the tables from the stored maps and creates every embedded
  // picture on `device` (null: tables only, no textures).
  void Prepare(Device* device);
  Device* GetDevice() const { return device_; }

  TextureSet& GetTextures(const LinkKey& link);
  TextureSet& GetLibraryFrames(const LinkKey& link);
  // The first record of the key, fetched from its library when missing; null when none.
  const ResourceRecord* GetRecord(const LinkKey& link);
  std::shared_ptr<Texture> GetGuidTexture(const Guid& guid);
  RenderTargetPair& GetCanvas(const Guid& guid);
  LinkKey ImageLinkFromRecord(const ResourceRecord& record);
  LinkKey ImageLinkFromRecords(const std::vector<ResourceRecord>& records, const std::vector<float>& frameTimes);
  std::shared_ptr<Texture> GetBuiltInTexture(uint32_t id);
  // The compiled effect of the link (our built-in one for a library effect
  // the document does not carry), built once; null when it cannot be built,
  // and the next call tries again.
  std::shared_ptr<Effect> GetEffect(const LinkKey& link);
  // The mesh of the link, position + normal + one texture pair (32 bytes a vertex).
  const MeshData& GetMesh(const LinkKey& link, uint32_t vertexSize);
  // A new font under `guid` (replacing any earlier one) from the parameter.
  std::shared_ptr<Font> GetFont(const Guid& guid, const FontMediaParam& param);

  void ReleaseDeviceObjects();
  void RestoreDeviceObjects();

  // Creates one texture from a record (embedded bytes, a disk file, or a library resource).
  TextureInfo CreateTexture(const ResourceRecord& record);
  // The decoded pixels of the pictures made so far, counted against kPicturePixelBudget.
  uint64_t PicturePixels() const { return picturePixels_; }

 private:
  TextureInfo TextureFromBytes(std::span<const uint8_t> bytes);
  void CopyGuidPicture(const Guid& guid, RenderTargetPair& canvas);

  SectionTag tag_{u"QV_DocResManager", 3};
  DocResStoredForm stored_;

  Device* device_ = nullptr;
  uint64_t picturePixels_ = 0;
  bool budgetReported_ = false;
  std::map<LinkKey, std::vector<ResourceRecord>> rawRecords_;
  std::map<LinkKey, std::vector<float>> frameTimes_;
  std::map<LinkKey, TextureSet> textureSets_;
  std::map<Guid, std::shared_ptr<Texture>> guidPictures_;
  std::map<Guid, RenderTargetPair> canvases_;
  // The texture cache: one per store, so a texture never reaches another device.
  std::map<qv_string, TextureInfo> diskCache_;
  std::map<std::pair<qv_string, int32_t>, TextureInfo> libraryCache_;
  std::map<uint32_t, std::shared_ptr<Texture>> builtInCache_;
  std::map<LinkKey, std::shared_ptr<Effect>> effects_;
  std::map<LinkKey, std::unique_ptr<MeshData>> meshes_;
  std::map<Guid, std::shared_ptr<Font>> fonts_;
};

}  // namespace lumen
