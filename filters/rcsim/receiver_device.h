// SPDX-License-Identifier: MIT
// ReceiverDevice: the simulated receiver as the filter's threads share it. Host threads make
// register requests; the streaming thread waits here until the receiver is armed and the graph
// runs, then sends a buffer. Windows-free.
//
// Thread-safe. Every wait blocks on one condition variable, which each arm change, run/pause
// change and the stop request signal, and ends as soon as a stop is requested. The lock is never
// held while a buffer is sent, so register requests never wait for the stream.
#ifndef QUORLIN_FILTERS_RCSIM_RECEIVER_DEVICE_H
#define QUORLIN_FILTERS_RCSIM_RECEIVER_DEVICE_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "rcsim_script.h"
#include "receiver_model.h"

class ReceiverDevice {
 public:
  ReceiverDevice() = default;
  ReceiverDevice(const ReceiverDevice&) = delete;
  ReceiverDevice& operator=(const ReceiverDevice&) = delete;

  RequestStatus Get(const PropertyRequest& request, size_t* returned);
  RequestStatus Set(const PropertyRequest& request);

  // Power-on registers, armed, paused, no stop request, and these requests always failing:
  // called as the filter is made and before a streaming thread starts.
  void Reset(const std::vector<RcSimFault>& broken = {});
  void SetRunning(bool running);
  void RequestStop();

  // The streaming thread's waits; each returns false when a stop was requested.
  bool WaitUntilRunning();
  bool WaitUntilArmedAndRunning();
  bool WaitFor(std::chrono::milliseconds duration);
  void WaitUntilStopRequested();

  // The buffer about to be sent disarms the receiver and arms the faults for its re-arm.
  void SendingBuffer(const std::vector<RcSimFault>& faults);
  void Arm();

  bool Armed() const;

 private:
  template <typename Ready>
  bool WaitUntil(Ready ready);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  ReceiverModel model_;
  bool running_ = false;
  bool stopRequested_ = false;
};

#endif
