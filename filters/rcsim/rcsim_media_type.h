// SPDX-License-Identifier: MIT
// The DirectShow media types behind the script's `type` directive (rcsim_script.h).
#ifndef QUORLIN_FILTERS_RCSIM_MEDIA_TYPE_H
#define QUORLIN_FILTERS_RCSIM_MEDIA_TYPE_H

#include "media_type.h"
#include "rcsim_script.h"

// Sets *type to the offered type; E_OUTOFMEMORY leaves it empty, and so does S_FALSE, for none.
HRESULT MakeRcSimMediaType(RcSimMediaType kind, MediaType* type);

#endif
