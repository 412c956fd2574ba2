// Forward declaration of the list family. EkList<T> stores its elements inline;
// EkList<T,2> holds owned pointers to object elements.
#pragma once

template <class T, int Kind = 0>
class EkList;
