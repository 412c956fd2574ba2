// What the arithmetic, complex, phase and flip kernels take from the library core:
// status codes, the zero entry points, the streaming probe and the kernel trace.
#pragma once

#include <cstdint>

#include "vector/ek_cpu.h"
#include "vector/ek_vec_copy.h"
#include "vector/ek_vec_dispatch.h"
#include "vector/ek_vec_status.h"
