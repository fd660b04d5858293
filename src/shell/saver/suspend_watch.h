// Learns that the machine is about to sleep: logind announces it on the
// system bus with PrepareForSleep(true). Without a system bus (containers,
// CI) the watch simply never fires.
#pragma once

namespace lumen {

class SuspendWatch {
 public:
  SuspendWatch() = default;
  ~SuspendWatch();
  SuspendWatch(const SuspendWatch&) = delete;
  SuspendWatch& operator=(const SuspendWatch&) = delete;

  // Connects to the system bus; false when there is none.
  bool Start();
  // Connects to the bus at `address` instead (tests run a private bus).
  bool StartAt(const char* address);
  // Reads what arrived without waiting; true once PrepareForSleep(true) came.
  bool SuspendRequested();

 private:
  bool Subscribe();
  void* connection_ = nullptr;
  bool requested_ = false;
};

}  // namespace lumen
