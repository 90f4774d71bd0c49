// Work notices that the network components raise while they transfer a body.
#pragma once
#include <cstdint>
#include "Classes.h"

enum TWorkMode : uint8_t { wmRead = 0, wmWrite = 1 };

using TWorkBeginEvent = TMethod<TObject*, TWorkMode, int64_t>;  // sender, mode, announced count (0: unknown)
using TWorkEvent = TMethod<TObject*, TWorkMode, int64_t>;       // sender, mode, running count
using TWorkEndEvent = TMethod<TObject*, TWorkMode>;
