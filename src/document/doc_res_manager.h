// The resource store record: every embedded picture, effect and mesh file of
// a document, keyed by link, plus GUID-keyed pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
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
class PicturePrefetcher;
class ResourcePrefetch;
struct DecodedPicture;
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
  // The decoded pixels the pictures of one store may hold at once (256 MiB
  // as A8R8G8B8; each picture is at most kMaxDecodedSide on its long side):
  // the pictures kept for the whole show plus those of the slides near the
  // screen (see WantSlides). Pictures past it stay empty, as pictures that
  // fail to decode do, and the first one refused says so on stderr.
  static constexpr uint64_t kPicturePixelBudget = uint64_t(1) << 26;
  static constexpr size_t kNoSlide = SIZE_MAX;

  QV_DocResManager();
  ~QV_DocResManager() override;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  DocResStoredForm& Stored() { return stored_; }
  const DocResStoredForm& Stored() const { return stored_; }

  // Fills the tables from the stored maps and creates every embedded
  // picture on `device` (null: tables only, no textures). The document's own
  // embedded pictures are read only as far as their headers: each gets its
  // texture, of the size it will decode to, with no texels yet. The first
  // GetTextures of one outside a slide's making decodes it there and then;
  // those a slide asks for while it is made are decoded on a worker when the
  // show wants that slide (see SettleSlidePictures).
  void Prepare(Device* device);

  // ---- Pictures decoded when their slide comes near ----
  // The slide whose objects are being made (kNoSlide: none): the pictures
  // they ask for are that slide's.
  void SetSlideBeingMade(size_t slide) { slideBeingMade_ = slide; }
  // After every slide is made. A picture only one slide asks for is decoded
  // when that slide is wanted and released when it no longer is; one that
  // several slides ask for is decoded when the first of them is wanted and
  // then kept.
  void SettleSlidePictures(size_t slideCount);
  // The slides to hold pictures for, the one on screen first, then the next:
  // their pictures are decoded on the worker in that order (within the
  // budget), the other slides' pictures are released. Never waits. Before
  // SettleSlidePictures it may be called for slides already made: their
  // pictures start decoding while the other slides are made.
  void WantSlides(const std::vector<size_t>& slides);
  // Uploads the pictures the worker has finished; true when every picture of
  // `slide` is in, or has failed or been refused (it draws empty). With
  // SetWaitForPictures, waits for them first: for renders that must not
  // depend on how fast the machine decodes, never for a live frame loop.
  bool SlidePicturesReady(size_t slide);
  void SetWaitForPictures(bool wait) { waitForPictures_ = wait; }
  // What the worker decodes the slides' pictures with (DecodePicture unless
  // set before SettleSlidePictures; tests hold a decode in it).
  using SlidePictureDecoder =
      std::function<std::optional<DecodedPicture>(std::span<const uint8_t> bytes, uint32_t maxSide)>;
  void SetSlidePictureDecoder(SlidePictureDecoder decoder) { slidePictureDecoder_ = std::move(decoder); }
  // The links of the slides' pictures that hold texels now.
  std::set<LinkKey> ResidentSlidePictures() const;
  Device* GetDevice() const { return device_; }
  // Pictures and meshes read ahead of the load (null: none); what it holds
  // is taken from it in place of a decode or a mesh read. Set only while the
  // load makes its objects: the prefetch goes after that.
  void SetPrefetch(ResourcePrefetch* prefetch) { prefetch_ = prefetch; }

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
  // The mesh of these .x bytes: read once per store however many objects
  // (or links) carry the same bytes; empty when they are no mesh.
  const MeshData& MeshOfBytes(std::span<const uint8_t> bytes);
  // A new font under `guid` (replacing any earlier one) from the parameter.
  std::shared_ptr<Font> GetFont(const Guid& guid, const FontMediaParam& param);

  void ReleaseDeviceObjects();
  void RestoreDeviceObjects();

  // Creates one texture from a record (embedded bytes, a disk file, or a library resource).
  TextureInfo CreateTexture(const ResourceRecord& record);
  // The decoded pixels the store's pictures hold now, counted against kPicturePixelBudget.
  uint64_t PicturePixels() const { return picturePixels_ + slidePicturePixels_; }

 private:
  // A picture of a slide: its texture exists from Prepare on, its texels
  // only while its slide is near (or, kept, from its first decode on).
  struct SlidePicture {
    enum class State { Out, Wanted, In, Failed };
    LinkKey link;
    ByteBlock bytes;
    std::shared_ptr<Texture> texture;
    uint64_t pixels = 0;
    std::set<size_t> slides;
    bool kept = false;  // asked for by several slides or outside any: never released
    State state = State::Out;
  };

  TextureInfo TextureFromBytes(std::span<const uint8_t> bytes);
  // Reserves the budget for a picture of `pixels` decoded pixels; false (and
  // one line on stderr, the first time) when it does not fit.
  bool FitsBudget(uint64_t pixels, uint64_t used);
  void CopyGuidPicture(const Guid& guid, RenderTargetPair& canvas);
  void NoteUse(const LinkKey& link);
  void DecodeNow(size_t index);
  bool Upload(size_t index, DecodedPicture picture);
  void Evict(size_t index);
  void CollectPictures();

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
  std::unordered_map<std::string, std::unique_ptr<MeshData>> meshesOfBytes_;
  std::map<Guid, std::shared_ptr<Font>> fonts_;

  // picturesOfSlide_ from the slides each picture was asked for by, for the first `slideCount` slides.
  void MapSlidePictures(size_t slideCount);
  void StartPrefetcher();

  std::vector<SlidePicture> slidePictures_;
  std::map<LinkKey, std::vector<size_t>> slidePicturesOfLink_;
  std::vector<std::vector<size_t>> picturesOfSlide_;
  std::vector<size_t> wanted_;  // being decoded, most urgent first
  uint64_t slidePicturePixels_ = 0;  // held by the slides' pictures that are in
  uint32_t decodeSide_ = 0;
  size_t slideBeingMade_ = kNoSlide;
  bool settled_ = false;
  bool waitForPictures_ = false;
  SlidePictureDecoder slidePictureDecoder_;
  ResourcePrefetch* prefetch_ = nullptr;
  // Last, so its worker stops before anything it reads goes.
  std::unique_ptr<PicturePrefetcher> prefetcher_;
};

}  // namespace lumen
