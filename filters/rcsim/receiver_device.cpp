// SPDX-License-Identifier: MIT
#include "receiver_device.h"

// Guards one ReceiverModel and two flags with a single mutex, and turns their changes into
// wake-ups for the thread that plays the script. Get and Set pass requests to the model under the
// lock; Set, SetRunning, RequestStop and Arm signal changed_ after releasing it, and a woken
// waiter tests its condition again under the lock. A stop request outranks every other condition
// and stays in force until Reset.
RequestStatus ReceiverDevice::Get(const PropertyRequest& request, size_t* returned) {
  std::lock_guard<std::mutex> hold(lock_);
  return model_.Get(request, returned);
}

RequestStatus ReceiverDevice::Set(const PropertyRequest& request) {
  bool armedNow;
  RequestStatus status;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const bool armedBefore = model_.Armed();
    status = model_.Set(request);
    // True only for the write that completes the re-arm; the earlier writes of the sequence change
    // nothing a waiter tests.
    armedNow = model_.Armed() && !armedBefore;
  }
  if (armedNow) changed_.notify_all();
  return status;
}

void ReceiverDevice::Reset(const std::vector<RcSimFault>& broken) {
  std::lock_guard<std::mutex> hold(lock_);
  model_ = ReceiverModel();
  for (const RcSimFault& fault : broken) model_.Break(fault.access, fault.reg);
  running_ = false;
  stopRequested_ = false;
}

void ReceiverDevice::SetRunning(bool running) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = running;
  }
  changed_.notify_all();
}

void ReceiverDevice::RequestStop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopRequested_ = true;
  }
  changed_.notify_all();
}

template <typename Ready>
bool ReceiverDevice::WaitUntil(Ready ready) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return stopRequested_ || ready(); });
  return !stopRequested_;
}

bool ReceiverDevice::WaitUntilRunning() {
  return WaitUntil([this] { return running_; });
}

bool ReceiverDevice::WaitUntilArmedAndRunning() {
  return WaitUntil([this] { return running_ && model_.Armed(); });
}

bool ReceiverDevice::WaitFor(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_for(hold, duration, [this] { return stopRequested_; });
  return !stopRequested_;
}

void ReceiverDevice::WaitUntilStopRequested() {
  // The condition is never true, so only a stop request ends this wait.
  WaitUntil([] { return false; });
}

void ReceiverDevice::SendingBuffer(const std::vector<RcSimFault>& faults) {
  std::lock_guard<std::mutex> hold(lock_);
  // Disarmed and given its faults under one lock, so no re-arm request can slip in between and
  // miss its fault.
  model_.Disarm();
  for (const RcSimFault& fault : faults) model_.InjectFault(fault.access, fault.reg);
}

void ReceiverDevice::Arm() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    model_.Arm();
  }
  changed_.notify_all();
}

bool ReceiverDevice::Armed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return model_.Armed();
}
