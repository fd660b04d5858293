// Observers that call a member function of their owner when a parameter changes.
#pragma once

#include "document/media_param.h"

namespace lumen {

// Calls owner.*function(new value) on every change of one parameter, and
// once at binding so the owner starts in step with the stored value.
template <class T, class Owner>
class QV_FunLightCtrl final : public MediaControlT<MediaParamTB<T>> {
 public:
  using Function = void (Owner::*)(const T&);
  QV_FunLightCtrl(MediaParamTB<T>* param, Owner* owner, Function function)
      : owner_(owner), function_(function) {
    this->Bind(param);
    OnChanged(nullptr);
  }
  void OnChanged(MediaControl*) override {
    if (this->Param()) (owner_->*function_)(this->Param()->Value());
  }

 private:
  Owner* owner_;
  Function function_;
};

// The same without a value: calls owner.*function() on every change.
template <class Owner>
class QV_FunLightCtrl2 final : public MediaControl {
 public:
  using Function = void (Owner::*)();
  QV_FunLightCtrl2(MediaParam* param, Owner* owner, Function function)
      : param_(param), owner_(owner), function_(function) {
    param_->Attach(this);
  }
  QV_FunLightCtrl2(const QV_FunLightCtrl2&) = delete;
  QV_FunLightCtrl2& operator=(const QV_FunLightCtrl2&) = delete;
  ~QV_FunLightCtrl2() override {
    if (param_) param_->Remove(this);
  }
  void Detach() override { param_ = nullptr; }
  void OnChanged(MediaControl*) override { (owner_->*function_)(); }

 private:
  MediaParam* param_;
  Owner* owner_;
  Function function_;
};

}  // namespace lumen
