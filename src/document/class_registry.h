// Class registries: stored class names to factories. Lookup is exact and
// case-sensitive. A name no factory knows ends the load: the document has no
// record lengths, so nothing after an unknown record can be found again.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "document/field_visitor.h"

namespace lumen {

// Base of every object stored as a record.
class QV_IOF_Item {
 public:
  virtual ~QV_IOF_Item() = default;
  // The head section (class name and version) of this object's record.
  virtual SectionTag& HeadTag() = 0;
  // Visits the stored fields that follow the head section's header,
  // including the sections of the stored base classes.
  virtual void Persist(FieldVisitor& v) = 0;
};

// Abstract factory of one family with root `Base`.
template <class Base>
class IOF_Virtual_ReaderII {
 public:
  virtual ~IOF_Virtual_ReaderII() = default;
  // Constructs a default object, gives it `head` and visits its fields.
  virtual std::unique_ptr<Base> Create(FieldVisitor& v, const SectionTag& head) const = 0;
  // The same for a shared owner: the object and its count in one block.
  virtual std::shared_ptr<Base> CreateShared(FieldVisitor& v, const SectionTag& head) const = 0;
};

template <class T, class Base>
class IOF_Virtual_ReaderT_II final : public IOF_Virtual_ReaderII<Base> {
 public:
  std::unique_ptr<Base> Create(FieldVisitor& v, const SectionTag& head) const override {
    auto object = std::make_unique<T>();
    Read(*object, v, head);
    return object;
  }
  std::shared_ptr<Base> CreateShared(FieldVisitor& v, const SectionTag& head) const override {
    auto object = std::make_shared<T>();
    Read(*object, v, head);
    return object;
  }

 private:
  static void Read(T& object, FieldVisitor& v, const SectionTag& head) {
    object.HeadTag().SetClassName(head.ClassName());
    object.HeadTag().version = head.version;
    object.Persist(v);
  }
};

template <class Base>
class ClassRegistry {
 public:
  using Factory = IOF_Virtual_ReaderII<Base>;

  // Registers (or replaces) the factory of `name`; the registry keeps it.
  void Register(const qv_string& name, std::unique_ptr<Factory> factory) {
    auto& slot = factories_[name];
    slot = std::move(factory);
    // The map's key outlives the registration, so the index can view it.
    index_[factories_.find(name)->first] = slot.get();
  }
  template <class T>
  void Register(const qv_string& name) {
    Register(name, std::make_unique<IOF_Virtual_ReaderT_II<T, Base>>());
  }
  // Every record of a document is looked up here: a hash of the name rather than a walk of compared names.
  const Factory* Find(std::u16string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
  }
  std::vector<qv_string> Names() const {
    std::vector<qv_string> names;
    for (const auto& [name, factory] : factories_) names.push_back(name);
    return names;
  }

 private:
  std::map<qv_string, std::unique_ptr<Factory>, std::less<>> factories_;
  std::unordered_map<std::u16string_view, const Factory*, std::hash<std::u16string_view>, SameTextEqual> index_;
};

// Reads (or writes) one record whose class the stored name selects. Reading
// an unregistered name fails the load.
template <class Base, class Pointer>
void VisitPolymorphic(FieldVisitor& v, const char* name, const ClassRegistry<Base>& registry,
                      Pointer& object) {
  v.BeginObject(name);
  if (v.IntoObject()) {
    SectionTag head;
    v.ClassHeader(head);
    const auto* factory = registry.Find(head.ClassName());
    if (!factory) v.Fail("unregistered class \"" + ToUtf8(head.ClassName()) + "\"");
    if constexpr (std::is_same_v<Pointer, std::shared_ptr<Base>>) object = factory->CreateShared(v, head);
    else object = factory->Create(v, head);
  } else {
    if (!object) v.Fail("an empty object cannot be written");
    v.Header(object->HeadTag());
    object->Persist(v);
  }
  v.EndObject();
}

// A record of a class fixed by its position: the stored name is read and kept
// but not looked up.
inline void VisitFixedRecord(FieldVisitor& v, const char* name, QV_IOF_Item& object) {
  v.BeginObject(name);
  v.Header(object.HeadTag());
  object.Persist(v);
  v.EndObject();
}

}  // namespace lumen
