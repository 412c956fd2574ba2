// EK_EACH_PIXEL_OP(M) expands M(n) for every operator 1..16, for the explicit
// instances of the drawer's operator families.
#pragma once

#define EK_EACH_PIXEL_OP(M) \
  M(1) M(2) M(3) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11) M(12) M(13) M(14) M(15) M(16)
