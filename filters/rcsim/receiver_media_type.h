// SPDX-License-Identifier: MIT
// The media type the receiver simulator offers unless its script names another: sample buffers
// (MEDIATYPE_Stream) of the project's subtype "receiver pulse samples", without a format block,
// nominally kReceiverSampleBytes a sample. The dump filter takes it as it takes any type.
#ifndef QUORLIN_FILTERS_COMMON_RECEIVER_MEDIA_TYPE_H
#define QUORLIN_FILTERS_COMMON_RECEIVER_MEDIA_TYPE_H

#include <windows.h>
#include <dshow.h>

#include <cstring>

// {000B4A95-410A-4A32-8AE0-6C04C0634569}
inline constexpr GUID kReceiverSamplesSubtype = {
    0x000B4A95, 0x410A, 0x4A32, {0x8A, 0xE0, 0x6C, 0x04, 0xC0, 0x63, 0x45, 0x69}};
inline constexpr ULONG kReceiverSampleBytes = 40;

// Has no format block, so there is nothing to free.
inline AM_MEDIA_TYPE ReceiverSampleMediaType() {
  AM_MEDIA_TYPE type;
  std::memset(&type, 0, sizeof(type));
  type.majortype = MEDIATYPE_Stream;
  type.subtype = kReceiverSamplesSubtype;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = kReceiverSampleBytes;
  type.formattype = FORMAT_None;
  return type;
}

inline bool IsReceiverSampleMediaType(const AM_MEDIA_TYPE& type) {
  return IsEqualGUID(type.majortype, MEDIATYPE_Stream) && IsEqualGUID(type.subtype, kReceiverSamplesSubtype) &&
         (IsEqualGUID(type.formattype, FORMAT_None) || IsEqualGUID(type.formattype, GUID_NULL));
}

#endif
