// SPDX-License-Identifier: MIT
#include "rcsim_player.h"

#include <chrono>

namespace {

// False when a stop was requested.
bool PlayEvents(const RcSimScript& script, ReceiverDevice& device, RcSimSink& sink) {
  if (!device.WaitUntilRunning()) return false;
  for (const RcSimEvent& event : script.events) {
    switch (event.kind) {
      case RcSimEvent::Kind::kWait:
        if (!device.WaitFor(std::chrono::milliseconds(event.milliseconds))) return false;
        break;
      case RcSimEvent::Kind::kArm:
        device.Arm();
        break;
      case RcSimEvent::Kind::kBuffer:
        if (!device.WaitUntilArmedAndRunning()) return false;
        // Disarmed before the buffer leaves: its re-arm may begin before Send returns.
        device.SendingBuffer(event.faults);
        if (!sink.Send(event.bytes)) return true;
        break;
    }
  }
  return true;
}

}  // namespace

void PlayRcSimScript(const RcSimScript& script, ReceiverDevice& device, RcSimSink& sink) {
  if (PlayEvents(script, device, sink)) device.WaitUntilStopRequested();
}
