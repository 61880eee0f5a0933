// Base64 as the picture code knows it: the one encoder and decoder of lib/base
// under the names the snapshot library has always used.
#pragma once

#include "base/base64.h"

namespace snapshot {

using base::base64_decode;
using base::base64_encode;

}  // namespace snapshot
