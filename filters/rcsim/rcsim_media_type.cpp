// SPDX-License-Identifier: MIT
#include "rcsim_media_type.h"

#include <mmreg.h>

#include <cstring>

#include "receiver_media_type.h"

namespace {

// Builds the media type for each script type name. The receiver type is passed on as it is, stream
// and variable are the receiver type with another subtype and size rule, and wave is described
// from scratch as PCM audio.
constexpr DWORD kWaveSamplesPerSecond = 8000;

AM_MEDIA_TYPE StreamType(bool fixedSize) {
  AM_MEDIA_TYPE type = ReceiverSampleMediaType();
  type.subtype = MEDIASUBTYPE_None;
  type.bFixedSizeSamples = fixedSize ? TRUE : FALSE;
  // A sample size has meaning just for fixed-size samples, so the variable type reports 0.
  type.lSampleSize = fixedSize ? kReceiverSampleBytes : 0;
  return type;
}

}  // namespace

HRESULT MakeRcSimMediaType(RcSimMediaType kind, MediaType* type) {
  switch (kind) {
    case RcSimMediaType::kReceiver:
      return type->Set(ReceiverSampleMediaType());
    case RcSimMediaType::kStream:
      return type->Set(StreamType(true));
    case RcSimMediaType::kVariable:
      return type->Set(StreamType(false));
    case RcSimMediaType::kWave:
      break;
    case RcSimMediaType::kNone:
      return S_FALSE;
  }
  WAVEFORMATEX wave;
  std::memset(&wave, 0, sizeof(wave));
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = 1;
  wave.nSamplesPerSec = kWaveSamplesPerSecond;
  wave.nAvgBytesPerSec = kWaveSamplesPerSecond;
  wave.nBlockAlign = 1;
  wave.wBitsPerSample = 8;
  AM_MEDIA_TYPE audio;
  std::memset(&audio, 0, sizeof(audio));
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_PCM;
  audio.bFixedSizeSamples = TRUE;
  audio.lSampleSize = wave.nBlockAlign;
  audio.formattype = FORMAT_WaveFormatEx;
  audio.cbFormat = sizeof(wave);
  audio.pbFormat = reinterpret_cast<BYTE*>(&wave);
  return type->Set(audio);
}
