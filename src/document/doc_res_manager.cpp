/*
 * Turns the resource records of a scene document into textures, effects, meshes, fonts and
 * canvases, and decides which slide pictures hold texels at a given moment. Persist visits the
 * stored tables; Prepare builds the lookup maps from them and gives the document's own non-DDS
 * pictures a sized texture without texels. While slides are being made, lookups by link note which
 * slide asked. SettleSlidePictures ends that stage, and calls to WantSlides then evict, queue and
 * collect pictures through a background decoder. Decoding is held to one pixel budget, and results
 * are cached by link, guid, name or content.
 */
#include "document/doc_res_manager.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "document/resource_library.h"
#include "platform/builtin_effect.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "platform/font.h"
#include "platform/mesh.h"
#include "platform/mojo_effect.h"
#include "platform/picture_decode.h"
#include "platform/picture_prefetch.h"
#include "platform/resource_prefetch.h"
#include "platform/texture.h"
#include "platform/surface_ops.h"

namespace lumen {
namespace {

// Lower bounds for stored sizes, passed to VisitList with each list: a key is a string and 8 bytes
// for its stamp. Text and picture data come on top of these.
constexpr size_t kMinKeyBytes = kMinStringBytes + 8;
constexpr size_t kMinRecordBytes = 4 + kMinStringBytes + 4 + kMinStringBytes;

void VisitResourceMap(FieldVisitor& v, const char* name, std::vector<ResourceMapEntry>& map) {
  // The extra 4 bytes stand for the count of the inner list, so an entry without records still has
  // a size above its key's.
  VisitList(v, name, map, kMinKeyBytes + 4, [](FieldVisitor& fv, ResourceMapEntry& entry) {
    fv.BeginObject(nullptr);
    VisitLinkKey(fv, entry.key);
    VisitList(fv, "records", entry.records, kMinRecordBytes,
              [](FieldVisitor& rv, ResourceRecord& r) { rv.Resource(nullptr, r); });
    fv.EndObject();
  });
}

}  // namespace

// The order of the visits is the stored order, and the same code serves reading and writing, so a
// field moved here changes the format in both directions.
void QV_DocResManager::Persist(FieldVisitor& v) {
  const int32_t version = tag_.version;
  VisitResourceMap(v, "pictures", stored_.pictures);
  VisitList(v, "frameTimes", stored_.frameTimes, kMinKeyBytes + 4,
            [](FieldVisitor& fv, FrameTimesEntry& entry) {
              fv.BeginObject(nullptr);
              VisitLinkKey(fv, entry.key);
              VisitList(fv, "times", entry.times, 4,
                        [](FieldVisitor& tv, float& t) { tv.Float(nullptr, t); });
              fv.EndObject();
            });
  // Version 1 stops after the frame times and version 2 adds the raw files. Any other number, not
  // just 3, has the guid pictures as well.
  if (version != 1) VisitResourceMap(v, "rawFiles", stored_.rawFiles);
  if (version != 1 && version != 2) {
    VisitList(v, "guidPictures", stored_.guidPictures, 2 * kMinStringBytes + 1 + 4 + kMinStringBytes,
              [](FieldVisitor& fv, GuidPictureEntry& entry) {
                fv.BeginObject(nullptr);
                fv.String("guid", entry.guidText);
                // The guid is derived only when reading, and the text stays as it was stored, so
                // writing gives back the same text. Text that is no guid becomes the default Guid,
                // and entries that share a guid end in one slot in Prepare, where the last one
                // wins.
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

// Folds ASCII letters only: "Common_Res.DLL" and "common_res.dll" become one cache key, while
// accented letters keep their case.
qv_string FoldCase(std::u16string_view s) {
  qv_string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// The low 32 bits of the stamp are the resource id: a stamp of 0x100000005 gives id 5. The
// record's key is not set, and that is what sends CreateTexture down its library branch.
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

QV_DocResManager::~QV_DocResManager() {
  ReleaseDeviceObjects();
  // A decode still running is nobody's business now: the worker finishes it
  // on its own thread (it holds its own references to the bytes) rather than
  // keep a program that was asked to end waiting for a large picture.
  if (prefetcher_) std::thread([prefetcher = std::move(prefetcher_)] {}).detach();
}

// The first test keeps the subtraction from wrapping below zero, and subtracting instead of adding
// keeps a huge pixel count from overflowing the sum. With a budget of 100 and 90 used, 10 more
// pixels fit and 11 do not. The message is printed once per manager, however many pictures are
// turned away.
bool QV_DocResManager::FitsBudget(uint64_t pixels, uint64_t used) {
  if (used <= kPicturePixelBudget && pixels <= kPicturePixelBudget - used) return true;
  if (!budgetReported_) {
    std::cerr << "lumen-scene: the pictures on show need more than " << kPicturePixelBudget
              << " decoded pixels; those past it are left empty\n";
    budgetReported_ = true;
  }
  return false;
}

// Decodes at once, on the calling thread unless the prefetch already holds the picture. Any
// failure returns an info without a texture, so callers test info.texture and not the sizes.
TextureInfo QV_DocResManager::TextureFromBytes(std::span<const uint8_t> bytes) {
  TextureInfo info;
  if (!device_ || bytes.empty()) return info;
  // No larger than a texture can be, nor than any target the picture is drawn to.
  const uint32_t maxSide = std::min(kMaxDecodedSide, device_->MaxTextureSide());
  // The budget is checked from the header, before anything is decoded.
  const auto size = PictureSizeForDecode(bytes, maxSide);
  if (!size) return info;
  if (!FitsBudget(uint64_t(size->decoded.width) * size->decoded.height, PicturePixels())) return info;
  auto picture = prefetch_ ? prefetch_->TakePicture(bytes, maxSide) : std::nullopt;
  if (!picture) picture = DecodePicture(bytes, maxSide);
  if (!picture) return info;
  // Counted before the image is moved into the texture. The sum grows only once the texture
  // exists, so a failed creation costs no budget.
  const uint64_t pixels = uint64_t(picture->image.width) * picture->image.height;
  info.texture = device_->CreateTextureFromImage(std::move(picture->image));
  if (!info.texture) return info;
  picturePixels_ += pixels;
  // The reported size is the source's, which can be larger than the texture when the picture was
  // scaled down while decoding. Aspect is height over width: 1600 x 1200 gives 0.75.
  info.width = picture->sourceWidth;
  info.height = picture->sourceHeight;
  info.aspect = info.width ? static_cast<float>(info.height) / static_cast<float>(info.width) : 1.0f;
  return info;
}

// Three kinds of record: key and data is an embedded picture, decoded on each call; key alone is a
// file on disk; no key is a library resource. The last two are cached, failures included, so a
// missing file is not read again for each request.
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
  // The cache key is library name and id, without the record's data: the first record asked for
  // decides the texture that later records of the same name and id receive.
  if (it != libraryCache_.end()) return it->second;
  TextureInfo info = TextureFromBytes(record.data.span());
  if (!info.texture) {
    if (const ResourceLibrary* library = FindResourceLibrary(record.libraryName)) {
      if (auto bytes = (*library)(ResourceKind::kQvd, static_cast<uint32_t>(record.resourceId)))
        info = TextureFromBytes(*bytes);
    }
  }
  // With no picture found, the size is still set to 800 x 600, so callers get a non-zero size and
  // an aspect of 0.75 beside the null texture.
  if (!info.texture) {
    info.width = 800;
    info.height = 600;
    info.aspect = 600.0f / 800.0f;
  }
  return libraryCache_[key] = info;
}

// The order matters: the device and decode side must be set before pictures are sized, and the
// frame times must be in their map before the picture loop looks them up.
void QV_DocResManager::Prepare(Device* device) {
  device_ = device;
  if (device_) decodeSide_ = std::min(kMaxDecodedSide, device_->MaxTextureSide());
  for (auto& entry : stored_.frameTimes) frameTimes_[entry.key] = entry.times;
  // Map A in key order: a texture per record.
  std::map<LinkKey, const std::vector<ResourceRecord>*> pictures;
  // The map holds pointers into stored_, which must not change during the loop. If a key occurs
  // twice, the later entry replaces the earlier one.
  for (const auto& entry : stored_.pictures) pictures[entry.key] = &entry.records;
  for (const auto& [key, records] : pictures) {
    rawRecords_[key] = *records;
    TextureSet& set = textureSets_[key];
    // One slot per record from the start, so a picture that fails leaves a null in its place and
    // the later frames keep their indices.
    set.textures.assign(records->size(), nullptr);
    for (size_t i = 0; i < records->size(); ++i) {
      const ResourceRecord& record = (*records)[i];
      TextureInfo info;
      // The document's own pictures (DDS files aside, whose texel formats
      // vary) are only sized now: their texels come when they are first used.
      const auto bytes = record.data.span();
      if (device_ && !record.key.empty() && !bytes.empty() && DetectPictureFormat(bytes) != PictureFileFormat::Dds) {
        if (const auto size = PictureSizeForDecode(bytes, decodeSide_)) {
          info.texture = device_->CreateNonResidentTexture(size->decoded.width, size->decoded.height, D3DFMT_A8R8G8B8);
          if (info.texture) {
            SlidePicture picture;
            picture.link = key;
            picture.bytes = record.data;
            picture.texture = info.texture;
            // The budget counts decoded pixels, not source pixels: a 4000 x 3000 photograph
            // decoded at 2000 x 1500 costs 3,000,000. Upload adds this number and Evict subtracts
            // it, so it must not change in between.
            picture.pixels = uint64_t(size->decoded.width) * size->decoded.height;
            // The size before the push is the index the picture is about to get. Those indices
            // also identify pictures in picturesOfSlide_, wanted_ and the prefetcher, so the
            // vector must not be reordered or shortened.
            slidePicturesOfLink_[key].push_back(slidePictures_.size());
            slidePictures_.push_back(std::move(picture));
            info.width = size->source.width;
            info.height = size->source.height;
            info.aspect = static_cast<float>(info.height) / static_cast<float>(info.width);
          }
        }
      } else {
        info = CreateTexture(record);
      }
      set.textures[i] = info.texture;
      set.Take(info);
    }
    // A single record is a still picture: its set takes no frame times even if the document stores
    // some under the same key.
    if (records->size() > 1) {
      auto times = frameTimes_.find(key);
      set.frameTimes = times == frameTimes_.end() ? std::vector<float>{} : times->second;
    }
  }
  for (const auto& entry : stored_.rawFiles) rawRecords_[entry.key] = entry.records;
  for (const auto& entry : stored_.guidPictures) {
    std::shared_ptr<Texture> texture = TextureFromBytes(entry.picture.data.span()).texture;
    // Masks: an effect drawn through one leaves out what the mask leaves out.
    if (texture) texture->SetCoverageBounds(MeasureCoverage(texture->ReadLevel(0)));
    guidPictures_[entry.guid] = std::move(texture);
  }
}

// Has two modes. While a slide is being made, it only notes the slide's number and decodes
// nothing. Otherwise the caller needs texels now, so a picture that is out is decoded on this
// thread and kept. One already wanted is left to the worker.
void QV_DocResManager::NoteUse(const LinkKey& link) {
  auto it = slidePicturesOfLink_.find(link);
  if (it == slidePicturesOfLink_.end()) return;
  for (size_t index : it->second) {
    SlidePicture& picture = slidePictures_[index];
    if (!settled_ && slideBeingMade_ != kNoSlide) {
      picture.slides.insert(slideBeingMade_);
      continue;
    }
    // Asked for by no slide (a tool, a test, an object made later): decoded
    // here, as pictures were before any show, and kept.
    if (picture.state == SlidePicture::State::In || picture.state == SlidePicture::State::Wanted) continue;
    if (picture.state == SlidePicture::State::Failed) continue;
    picture.kept = true;
    DecodeNow(index);
  }
}

// Failed is final here, also when only the budget was short: NoteUse and WantSlides both pass over
// failed pictures. WantSlides itself treats a short budget differently and leaves the picture out,
// to be tried again.
void QV_DocResManager::DecodeNow(size_t index) {
  SlidePicture& picture = slidePictures_[index];
  if (!FitsBudget(picture.pixels, PicturePixels())) {
    picture.state = SlidePicture::State::Failed;
    return;
  }
  auto decoded = DecodePicture(picture.bytes.span(), decodeSide_);
  if (!decoded || !Upload(index, std::move(*decoded))) picture.state = SlidePicture::State::Failed;
}

// State and pixel sum change only after the texels are in the texture, so a failed upload leaves
// the budget untouched and the caller marks the failure.
bool QV_DocResManager::Upload(size_t index, DecodedPicture decoded) {
  SlidePicture& picture = slidePictures_[index];
  if (picture.texture->UploadLevel(0, std::move(decoded.image)) != D3D_OK) return false;
  picture.state = SlidePicture::State::In;
  slidePicturePixels_ += picture.pixels;
  return true;
}

void QV_DocResManager::Evict(size_t index) {
  SlidePicture& picture = slidePictures_[index];
  // Only pictures that are in were added to the sum, so subtracting for any other state would wrap
  // the unsigned total. The texture object survives, which keeps the pointers in the texture sets
  // valid for a later upload.
  if (picture.state != SlidePicture::State::In) return;
  picture.texture->Evict();
  slidePicturePixels_ -= picture.pixels;
  picture.state = SlidePicture::State::Out;
}

// From here on NoteUse decodes instead of noting slides. Pictures shared by several slides are
// marked as kept, which spares them eviction but does not load them: they still wait until a slide
// wants them.
void QV_DocResManager::SettleSlidePictures(size_t slideCount) {
  settled_ = true;
  slideBeingMade_ = kNoSlide;
  for (auto& picture : slidePictures_)
    if (picture.slides.size() > 1) picture.kept = true;
  MapSlidePictures(slideCount);
  StartPrefetcher();
}

void QV_DocResManager::MapSlidePictures(size_t slideCount) {
  // Rebuilt from nothing each time, so it can run repeatedly while slides are still being made.
  // Picture 0 used by slides 0 and 2 and picture 1 by slide 2, with a count of 3, give {0}, {} and
  // {0, 1}.
  picturesOfSlide_.assign(slideCount, {});
  for (size_t i = 0; i < slidePictures_.size(); ++i)
    for (size_t slide : slidePictures_[i].slides)
      if (slide < slideCount) picturesOfSlide_[slide].push_back(i);
}

void QV_DocResManager::StartPrefetcher() {
  // Started at most once, with the bytes of all slide pictures, wanted or not, so that the
  // worker's indices are those of slidePictures_.
  if (slidePictures_.empty() || prefetcher_) return;
  std::vector<ByteBlock> bytes;
  for (const auto& picture : slidePictures_) bytes.push_back(picture.bytes);
  SlidePictureDecoder decode = slidePictureDecoder_;
  if (!decode) decode = [](std::span<const uint8_t> b, uint32_t side) { return DecodePicture(b, side); };
  // The worker keeps its own references to the bytes: nothing it reads goes before it stops.
  const size_t count = bytes.size();
  // The count is taken beforehand because the capture moves the bytes away, and the order in which
  // the arguments are evaluated is not fixed.
  prefetcher_ = std::make_unique<PicturePrefetcher>(
      count, [bytes = std::move(bytes), side = decodeSide_, decode = std::move(decode)](size_t index) {
        return decode(bytes[index].span(), side);
      });
  // A render waits for every picture it wants: the worker need not give way to the frames.
  if (waitForPictures_) prefetcher_->ExpectWaits();
}

// Takes the slides most urgent first. Finished pictures are collected, those no longer near are
// evicted, and what the budget allows is queued, in that order, since each step relies on the
// states and pixel sum the one before leaves.
void QV_DocResManager::WantSlides(const std::vector<size_t>& slides) {
  if (!settled_) {
    // While the slides are still being made: the pictures of those made so
    // far are known, and start decoding beside the making of the others.
    size_t made = 0;
    // The set is ordered, so its last element is the highest slide that used the picture: sets {0,
    // 1} and {4} give 5 slides made so far.
    for (const auto& picture : slidePictures_)
      if (!picture.slides.empty()) made = std::max(made, *picture.slides.rbegin() + 1);
    MapSlidePictures(made);
    StartPrefetcher();
  }
  if (!prefetcher_) return;
  CollectPictures();
  // The wanted pictures in order of urgency, each once, as far as the budget goes.
  std::vector<size_t> order;
  for (size_t slide : slides)
    if (slide < picturesOfSlide_.size())
      for (size_t index : picturesOfSlide_[slide])
        if (std::find(order.begin(), order.end(), index) == order.end()) order.push_back(index);
  // The pictures of slides no longer near go first, so theirs is the budget.
  for (size_t i = 0; i < slidePictures_.size(); ++i) {
    if (std::find(order.begin(), order.end(), i) != order.end()) continue;
    // A kept picture stays in and goes on using budget. One that was merely queued goes back to
    // Out, kept or not, and can be wanted again later.
    if (!slidePictures_[i].kept) Evict(i);
    if (slidePictures_[i].state == SlidePicture::State::Wanted) slidePictures_[i].state = SlidePicture::State::Out;
  }
  uint64_t used = PicturePixels();
  wanted_.clear();
  for (size_t index : order) {
    SlidePicture& picture = slidePictures_[index];
    if (picture.state == SlidePicture::State::In || picture.state == SlidePicture::State::Failed) continue;
    // Queued pictures are not in the pixel sum yet, so their share is reserved in a local total. A
    // picture that does not fit is skipped without ending the loop: with 60 pixels left and wants
    // of 50, 20 and 10, the first and third are queued.
    if (!FitsBudget(picture.pixels, used)) {
      picture.state = SlidePicture::State::Out;
      continue;
    }
    used += picture.pixels;
    picture.state = SlidePicture::State::Wanted;
    wanted_.push_back(index);
  }
  prefetcher_->Want(wanted_);
}

void QV_DocResManager::CollectPictures() {
  if (!prefetcher_) return;
  // Returning true drops the index from wanted_. An entry whose state changed elsewhere is dropped
  // untouched, and a pending one stays for the next call. Uploads happen here, on the caller's
  // thread, while the worker only decodes.
  std::erase_if(wanted_, [this](size_t index) {
    SlidePicture& picture = slidePictures_[index];
    if (picture.state != SlidePicture::State::Wanted) return true;
    // A render that waits for its pictures reads their exact state; a frame
    // loop only looks, and looks again next frame.
    switch (waitForPictures_ ? prefetcher_->StateOf(index) : prefetcher_->PollState(index)) {
      case PicturePrefetcher::State::Ready: {
        auto decoded = prefetcher_->Take(index);
        if (!decoded || !Upload(index, std::move(*decoded))) picture.state = SlidePicture::State::Failed;
        return true;
      }
      case PicturePrefetcher::State::Failed:
      // The worker no longer plans to deliver this picture although it is still marked as wanted,
      // so it counts as failed rather than being polled forever.
      case PicturePrefetcher::State::Unwanted:
        picture.state = SlidePicture::State::Failed;
        return true;
      case PicturePrefetcher::State::Pending:
        return false;
    }
    return false;
  });
}

// Ready means that nothing more is on its way, not that texels are there: failed pictures, those
// left out for the budget and unknown slides do not hold a slide back. With waitForPictures_ set,
// it blocks on each wanted picture in turn.
bool QV_DocResManager::SlidePicturesReady(size_t slide) {
  CollectPictures();
  if (slide >= picturesOfSlide_.size()) return true;
  bool ready = true;
  for (size_t index : picturesOfSlide_[slide]) {
    if (slidePictures_[index].state != SlidePicture::State::Wanted) continue;
    if (!waitForPictures_ || !prefetcher_) {
      ready = false;
      continue;
    }
    prefetcher_->WaitFor(index);
    CollectPictures();
  }
  return ready;
}

std::set<LinkKey> QV_DocResManager::ResidentSlidePictures() const {
  std::set<LinkKey> links;
  for (const auto& picture : slidePictures_)
    if (picture.state == SlidePicture::State::In) links.insert(picture.link);
  return links;
}

TextureSet& QV_DocResManager::GetTextures(const LinkKey& link) {
  NoteUse(link);
  TextureSet& set = textureSets_[link];
  // The first texture alone tells whether the set is filled. It may still lack texels, since slide
  // pictures have a texture object before they are decoded.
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
  NoteUse(link);
  TextureSet& set = textureSets_[link];
  if (!set.textures.empty() && set.textures.front()) return set;
  // A library resource holding frame times and then one record per frame.
  const ResourceLibrary* library = FindResourceLibrary(link.path);
  if (!library) library = FindResourceLibrary(u"");
  if (!library) return set;
  // Only the low 16 bits of the stamp are the id here, against 32 in LibraryRecord: 0x1006B
  // selects resource 107.
  auto bytes = (*library)(ResourceKind::kQvd, static_cast<uint32_t>(link.stamp & 0xFFFF));
  if (!bytes || bytes->empty()) return set;
  try {
    QV_IOF_R in(*bytes);
    std::vector<float> times(in.ReadCount(4));
    for (float& t : times) in.ReadFloat(&t);
    std::vector<ResourceRecord> records(in.ReadCount(16));
    for (auto& r : records) in.ReadResource(&r);
    // Both lists are read to the end before the set is touched, which is what keeps it whole when
    // a read throws.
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

// Null means no record at all. A library record is returned and remembered even when the library
// had no bytes for it, so callers must also check that its data is not empty.
const ResourceRecord* QV_DocResManager::GetRecord(const LinkKey& link) {
  auto& records = rawRecords_[link];
  if (records.empty() && LowerExtension(link.path) == u".dll")
    records.push_back(FetchLibraryRecord(link, ResourceKind::kQvd));
  return records.empty() ? nullptr : &records.front();
}

// An unknown guid gets a null entry, and Prepare stores null for a picture that fails to decode,
// so finding a guid in the map does not mean there is a texture.
std::shared_ptr<Texture> QV_DocResManager::GetGuidTexture(const Guid& guid) { return guidPictures_[guid]; }

void QV_DocResManager::CopyGuidPicture(const Guid& guid, RenderTargetPair& canvas) {
  auto picture = guidPictures_.find(guid);
  if (picture == guidPictures_.end() || !picture->second || !canvas.Current()) return;
  D3DXLoadSurfaceFromSurface(*canvas.Current()->GetSurfaceLevel(0), *picture->second->GetSurfaceLevel(0),
                             D3DX_FILTER_TRIANGLE);
}

// The guid's picture is copied in once, when the canvas is made; later calls return the canvas
// with whatever was drawn on it. Made without a device, it has no targets until
// RestoreDeviceObjects creates them.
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
  // A non-zero id gives the same link for the same library resource each time. An embedded record
  // gets a fresh number per call, so passing it twice makes two links and two sets.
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
  // Only the first record names the link. A second call with the same library id therefore reuses
  // the textures already made, yet still replaces the frame times.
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
  // A reference into the map, so the assignments below fill the cache. A null result is not final:
  // the next call tries again with the record already stored. The document's own byte code goes
  // before the built-in effect.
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

// Caches by link on top of the cache by content in MeshOfBytes. Any other vertex size yields the
// mesh as it stands, empty unless an earlier call with the matching size filled it.
const MeshData& QV_DocResManager::GetMesh(const LinkKey& link, uint32_t vertexSize) {
  std::unique_ptr<MeshData>& mesh = meshes_[link];
  if (!mesh) mesh = std::make_unique<MeshData>();
  // The byte copy into the buffers only matches the 32-byte layout.
  if (mesh->vertexCount == 0 && device_ && vertexSize == sizeof(MeshVertex)) {
    if (const ResourceRecord* record = GetRecord(link); record && !record->data.empty())
      *mesh = MeshOfBytes(record->data.span());
  }
  return *mesh;
}

const MeshData& QV_DocResManager::MeshOfBytes(std::span<const uint8_t> bytes) {
  // The whole content is the key, so the same mesh under two links is parsed once, at the price of
  // a second copy of its bytes in memory.
  std::unique_ptr<MeshData>& mesh = meshesOfBytes_[std::string(bytes.begin(), bytes.end())];
  if (!mesh) {
    mesh = std::make_unique<MeshData>();
    if (device_) {
      if (auto geometry = prefetch_ ? prefetch_->TakeMesh(bytes) : std::nullopt)
        *mesh = CreateMesh(*device_, *geometry);
      else
        *mesh = LoadMeshFromX(*device_, bytes);
    }
  }
  return *mesh;
}

std::shared_ptr<Font> QV_DocResManager::GetFont(const Guid& guid, const FontMediaParam& param) {
  std::shared_ptr<Font>& font = fonts_[guid];
  // The font is made anew on each call, since the parameters may differ under the same guid. The
  // map keeps the latest one so that the device loss and reset calls reach it.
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

// Counterpart of RestoreDeviceObjects: effects and fonts stay alive and are told of the loss,
// while canvases give up their targets.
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
    // A canvas without a size gets 512 x 512. New targets do not carry over what was drawn before,
    // so the canvas starts again from its guid picture, if it has one.
    canvas.CreateTargets(*device_, canvas.Width() ? canvas.Width() : 512, canvas.Height() ? canvas.Height() : 512);
    CopyGuidPicture(guid, canvas);
  }
}

}  // namespace lumen
