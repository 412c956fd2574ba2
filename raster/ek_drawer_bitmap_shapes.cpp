/*
 * Expands the bitmap drawer's shape instance macro in this one source.
 */
#include "raster/ek_drawer_bitmap.h"

EK_SHAPE_INSTANCES_ALL()
