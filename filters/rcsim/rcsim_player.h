// SPDX-License-Identifier: MIT
// Plays a simulator script on the calling thread, the filter's streaming thread: waits for the
// graph to run, then sends each buffer once the receiver is armed, keeps the waits and idles
// after the last event. Returns once a stop is requested, which ends any wait at once.
// Windows-free.
#ifndef QUORLIN_FILTERS_RCSIM_PLAYER_H
#define QUORLIN_FILTERS_RCSIM_PLAYER_H

#include <cstdint>
#include <vector>

#include "rcsim_script.h"
#include "receiver_device.h"

class RcSimSink {
 public:
  virtual ~RcSimSink() = default;
  // Sends one buffer downstream; false when the stream cannot go on (the downstream filter
  // refused it or stopped), after which the player sends nothing more.
  virtual bool Send(const std::vector<uint8_t>& bytes) = 0;
};

void PlayRcSimScript(const RcSimScript& script, ReceiverDevice& device, RcSimSink& sink);

#endif
