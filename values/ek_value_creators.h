// The value creators of the control-tree XML loader: each type name makes a new
// value with its initial number, range, step and maximum increment, then lets
// the element's definition attributes override them. The caller owns the value.
#pragma once

#include "values/ek_value.h"

#include <cstdint>

class EkXmlItem;

struct EkValueCreatorEntry {
  const char* typeName;
  EkValue* (*create)(EkXmlItem& element);
};

// Every value type name, in registration order ("int" and "int32" share one creator).
extern const EkValueCreatorEntry EkValueCreators[];
extern const int32_t EkValueCreatorCount;

// The creator of a type name (without regard to case), or null.
const EkValueCreatorEntry* EkFindValueCreator(const EkString& typeName);
// A new value of that type built from the element, or null for an unknown type name.
EkValue* EkCreateValue(const EkString& typeName, EkXmlItem& element);
