// Persistent parameters: typed values with observers, some with a derived
// value kept in step (a float scaled from a stored integer, an opacity byte
// from a transparency percentage, axis vectors from an angle).
#pragma once

#include <algorithm>
#include <type_traits>
#include <cstdint>
#include <vector>

#include "document/field_visitor.h"
#include "document/wide_string.h"
#include "platform/d3dx_types.h"

namespace lumen {

class MediaControl;

// Base of all parameters: the ordered list of attached observers.
// Copying a parameter copies its value, never its observers.
//
// The list runs through the observers themselves (each control is bound to
// at most one parameter): attaching and removing allocate nothing, so a
// document's hundreds of thousands of parameters cost no heap blocks and no
// list storage of their own. A parameter is a member of the object it
// describes and is never deleted through this base, so it carries no table
// of virtual functions: a loaded parameter is its value and one pointer.
class MediaParam {
 public:
  MediaParam() = default;
  MediaParam(const MediaParam&) {}
  MediaParam& operator=(const MediaParam&) { return *this; }

  // Appends `control`, which must not be in any parameter's list.
  void Attach(MediaControl* control);
  void Remove(MediaControl* control);
  // Tells every attached control except `source`, in attachment order.
  void Notify(MediaControl* source) {
    if (first_) NotifyControls(source);
  }
  size_t ControlCount() const;

 protected:
  ~MediaParam() {
    if (first_) DetachControls();
  }

 private:
  void NotifyControls(MediaControl* source);
  // Tells every observer to forget this parameter.
  void DetachControls();

  MediaControl* first_ = nullptr;
};

// Base of all observers of one parameter.
class MediaControl {
 public:
  MediaControl() = default;
  // A copy is not in its original's list.
  MediaControl(const MediaControl&) {}
  MediaControl& operator=(const MediaControl&) { return *this; }
  virtual ~MediaControl() = default;
  // Forget the parameter (it is being destroyed).
  virtual void Detach() {}
  virtual void OnChanged(MediaControl* source) = 0;

 private:
  friend class MediaParam;
  MediaControl* next_ = nullptr;  // the next observer of the same parameter
};

// A control bound to one parameter; destroying it removes it from the list.
template <class P>
class MediaControlT : public MediaControl {
 public:
  MediaControlT() = default;
  MediaControlT(const MediaControlT&) = delete;
  MediaControlT& operator=(const MediaControlT&) = delete;
  ~MediaControlT() override {
    if (param_) param_->Remove(this);
  }
  void Bind(P* param) {
    if (param_) param_->Remove(this);
    param_ = param;
    if (param_) param_->Attach(this);
  }
  void Detach() override { param_ = nullptr; }
  P* Param() const { return param_; }

 private:
  P* param_ = nullptr;
};

template <class T>
class MediaParamTB : public MediaParam {
 public:
  MediaParamTB() = default;
  explicit MediaParamTB(const T& value) : value_(value) {}
  MediaParamTB(const MediaParamTB& other) : MediaParam(), value_(other.value_) {}
  MediaParamTB& operator=(const MediaParamTB& other) {
    SetValue(other.value_);
    return *this;
  }

  const T& Value() const { return value_; }
  // Stores a different value and tells the observers; an equal value changes nothing.
  bool SetValue(const T& value, MediaControl* source = nullptr) {
    if (value == value_) return false;
    value_ = value;
    Notify(source);
    return true;
  }

 private:
  T value_{};
};

// The authoring tool's undo history: bound to a parameter it edits, it keeps
// the value the parameter had at its last change. The player binds none.
template <class T>
class UndoCtrlT final : public MediaControlT<MediaParamTB<T>> {
 public:
  void OnChanged(MediaControl*) override {
    if (this->Param()) mirror_ = this->Param()->Value();
  }
  const T& Mirror() const { return mirror_; }

 private:
  T mirror_{};
};

// A stored parameter of a class. Nothing is attached to it until something
// observes it: a document's slides and layers hold hundreds of thousands of
// these, and most are only read and written back.
template <class T>
class MediaParamT : public MediaParamTB<T> {
 public:
  using MediaParamTB<T>::MediaParamTB;
};

struct tagPOINT {
  int32_t x = 0, y = 0;
  bool operator==(const tagPOINT&) const = default;
};

// A stored unsigned value published as offset + scale * value. The scale and
// offset are constants of the owning class; the published value is worked
// out when asked for, so it is in step with the stored one at every moment,
// observers being told of a change included.
template <class Out>
class UINTSclaleTo : public MediaParamT<uint32_t> {
 public:
  explicit UINTSclaleTo(uint32_t value = 0, float scale = 1.0f, float offset = 0.0f)
      : MediaParamT<uint32_t>(value), scale_(scale), offset_(offset) {}
  UINTSclaleTo(const UINTSclaleTo& other) = default;
  // The observers are told of the new value once the new scale is in force.
  UINTSclaleTo& operator=(const UINTSclaleTo& other) {
    scale_ = other.scale_;
    offset_ = other.offset_;
    MediaParamT<uint32_t>::operator=(other);
    return *this;
  }

  // Called by the owner when it constructs the parameter.
  void SetScale(float scale, float offset) {
    scale_ = scale;
    offset_ = offset;
  }
  Out ScaledValue() const {
    const float f = offset_ + scale_ * static_cast<float>(Value());
    if constexpr (std::is_same_v<Out, uint8_t>) {
      // Truncated toward zero, low byte kept. A value beyond the 32-bit range (or not a number) takes
      // the processor's "integer indefinite", whose low byte is 0, instead of an undefined conversion.
      const bool inRange = f > -2147483648.0f && f < 2147483648.0f;
      const int32_t whole = inRange ? static_cast<int32_t>(f) : INT32_MIN;
      return static_cast<uint8_t>(whole & 0xFF);
    } else {
      return f;
    }
  }
  float Scale() const { return scale_; }
  float Offset() const { return offset_; }

 private:
  float scale_;
  float offset_;
};

template <class T>
using MediaFloat = UINTSclaleTo<float>;

// A speed with an animation clock that never jumps by more than 0.2 s × speed.
class MediaSpeedParam : public UINTSclaleTo<float> {
 public:
  explicit MediaSpeedParam(uint32_t value = 0, float scale = 1.0f, float offset = 0.0f)
      : UINTSclaleTo<float>(value, scale, offset) {}
  void AdvanceClock(float time);
  float Clock() const { return clock_; }
  float LastStep() const { return lastStep_; }
  float LastTime() const { return lastTime_; }
  void ResetClock() { lastStep_ = clock_ = lastTime_ = 0.0f; }

 private:
  float lastStep_ = 0.0f;
  float clock_ = 0.0f;
  float lastTime_ = 0.0f;
};

// A duration stored in hundredths of a second, published in seconds.
class TimeParam : public UINTSclaleTo<float> {
 public:
  explicit TimeParam(uint32_t hundredths = 0) : UINTSclaleTo<float>(hundredths, 0.01f, 0.0f) {}
  float Seconds() const { return ScaledValue(); }
};

// A 0x00BBGGRR colour with its transparency percentage and derived opacity.
class MediaColor : public MediaParamT<uint32_t> {
 public:
  explicit MediaColor(uint32_t colour = 0xFFFFFF) : MediaParamT<uint32_t>(colour) {}
  uint8_t Opacity() const { return transparency.ScaledValue(); }
  UINTSclaleTo<uint8_t> transparency{0, -2.55f, 255.0f};
};

// An angle in degrees with two axis vectors rotated by it.
class MediaDirection : public MediaParamT<uint32_t> {
 public:
  explicit MediaDirection(uint32_t degrees = 0) : MediaParamT<uint32_t>(degrees) {}
  void UpdateAxes();
  const D3DXVECTOR4& XAxis() const { return xAxis_; }
  const D3DXVECTOR4& YAxis() const { return yAxis_; }

 private:
  D3DXVECTOR4 xAxis_{1, 0, 0, 1};
  D3DXVECTOR4 yAxis_{0, 1, 0, 1};
};

// A centre angle with a half-width, both in degrees; yields random directions.
class MediaSector : public MediaParamT<uint32_t> {
 public:
  MediaSector(uint32_t centre = 0, uint32_t halfWidthDegrees = 0)
      : MediaParamT<uint32_t>(centre), halfWidth(halfWidthDegrees) {}
  D3DXVECTOR3 RandomDirection() const;
  MediaParamT<uint32_t> halfWidth;
};

// Maps a point into picture coordinates: scaled, then through a row-vector transform.
struct PicturePointMapping {
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  D3DXMATRIX transform;
};

class MediaRectangle : public MediaParam {
 public:
  MediaRectangle() = default;
  MediaRectangle(int32_t l, int32_t r, int32_t t, int32_t b)
      : left(l), right(r), top(t), bottom(b) {}
  // True when the point, mapped into picture coordinates, lies inside; edges count.
  bool Contains(float x, float y, const PicturePointMapping& mapping) const;

  MediaParamT<int32_t> left, right, top, bottom;
  MediaParamTB<int32_t> fifth, sixth;
};

class MediaQuad : public MediaParam {
 public:
  MediaParamTB<D3DXVECTOR3> corners[4];
};

class FontMediaParam : public MediaParam {
 public:
  uint32_t height = 32;
  uint32_t weight = 700;
  uint32_t italic = 0;
  qv_string faceName = u"Arial";
};

// Visiting parameters: values are read into a temporary and set with
// SetValue (no source), so derived values and observers follow.
template <class T, class Visit>
void VisitParamWith(FieldVisitor& v, MediaParamTB<T>& p, Visit&& visit) {
  T value = p.Value();
  visit(value);
  if (v.IntoObject()) p.SetValue(value);
}
inline void VisitParam(FieldVisitor& v, const char* name, MediaParamTB<int32_t>& p) {
  VisitParamWith(v, p, [&](int32_t& x) { v.Int(name, x); });
}
inline void VisitParam(FieldVisitor& v, const char* name, MediaParamTB<uint32_t>& p) {
  VisitParamWith(v, p, [&](uint32_t& x) { v.UInt(name, x); });
}
inline void VisitParamULong(FieldVisitor& v, const char* name, MediaParamTB<uint32_t>& p) {
  VisitParamWith(v, p, [&](uint32_t& x) { v.ULong(name, x); });
}
inline void VisitParam(FieldVisitor& v, const char* name, MediaParamTB<qv_string>& p) {
  VisitParamWith(v, p, [&](qv_string& x) { v.String(name, x); });
}
inline void VisitParam(FieldVisitor& v, const char* name, MediaParamTB<tagPOINT>& p) {
  VisitParamWith(v, p, [&](tagPOINT& x) { v.Pair(name, x.x, x.y); });
}
void VisitParam(FieldVisitor& v, const char* name, MediaParamTB<D3DXVECTOR3>& p);
void VisitParam(FieldVisitor& v, const char* name, MediaRectangle& p);
void VisitParam(FieldVisitor& v, const char* name, MediaQuad& p);
void VisitParam(FieldVisitor& v, const char* name, FontMediaParam& p);

}  // namespace lumen
