#include "document/file_link.h"

#include <array>
#include <atomic>
#include <cstring>
#include <new>

namespace lumen {
namespace {

// The block of a counted path: the count, then the text.
struct PathBlock {
  std::atomic<uint32_t> references;
};
static_assert(sizeof(PathBlock) % alignof(char16_t) == 0);

PathBlock* BlockOf(const char16_t* text) {
  return reinterpret_cast<PathBlock*>(const_cast<char16_t*>(text)) - 1;
}

// Paths read from documents repeat: most links name the same library, and
// slides share picture files. The last paths read on a thread are kept, one
// per bucket of a cheap hash, and a path read again shares its text.
const LinkPath& RecentPath(std::u16string_view text) {
  constexpr size_t kBuckets = 16;
  thread_local std::array<LinkPath, kBuckets> recent;
  const size_t n = text.size();
  LinkPath& slot = recent[(n * 31 + text[n - 1] * 7 + text[n / 2]) % kBuckets];
  if (!SameText(slot.View(), text)) slot = LinkPath(text);
  return slot;
}

}  // namespace

LinkPath::LinkPath(std::u16string_view text) {
  if (text.empty()) return;
  void* memory = ::operator new(sizeof(PathBlock) + text.size() * sizeof(char16_t));
  auto* block = new (memory) PathBlock{1};
  auto* units = reinterpret_cast<char16_t*>(block + 1);
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  data_ = units;
  size_ = static_cast<uint32_t>(text.size());
  counted_ = true;
}

void LinkPath::Retain() const {
  if (counted_) BlockOf(data_)->references.fetch_add(1, std::memory_order_relaxed);
}

void LinkPath::Release() {
  if (!counted_) return;
  PathBlock* block = BlockOf(data_);
  if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~PathBlock();
    ::operator delete(block);
  }
  Forget();
}

bool QV_FileLink3::Set(const LinkKey& key, MediaControl* source) {
  if (key == key_) return false;
  key_ = key;
  Notify(source);
  return true;
}

qv_string LowerExtension(std::u16string_view path) {
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  qv_string ext(path.substr(dot));
  for (auto& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

bool LinkKey::IsLibraryLinkPath() const { return path.empty() || LowerExtension(path) == u".dll"; }

bool QV_FileLink3::IsLibraryLink() const { return key_.IsLibraryLinkPath(); }

void VisitLinkKey(FieldVisitor& v, LinkKey& key) {
  // The visitor reads into a string that keeps its storage from one key to the next.
  thread_local qv_string text;
  text.assign(key.path.View());
  v.String("path", text);
  v.Int64("stamp", key.stamp);
  if (!v.IntoObject() || SameText(key.path.View(), text)) return;
  if (text.empty()) key.path = LinkPath();
  else key.path = RecentPath(text);
}

void VisitParam(FieldVisitor& v, const char* name, QV_FileLink3& link) {
  LinkKey key = link.Key();
  v.BeginObject(name);
  VisitLinkKey(v, key);
  v.EndObject();
  if (v.IntoObject()) link.Set(key);
}

}  // namespace lumen
