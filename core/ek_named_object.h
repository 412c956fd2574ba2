// A name with an object that the record owns.
#pragma once

#include "core/ek_object.h"
#include "core/ek_string.h"

class EkNamedObject : public EkObject {
 public:
  EkNamedObject() = default;
  // Takes object over.
  EkNamedObject(const EkString& objectName, EkObject* owned) : name(objectName), object(owned) {}
  ~EkNamedObject() override { delete object; }
  EkNamedObject(const EkNamedObject&) = delete;
  EkNamedObject& operator=(const EkNamedObject&) = delete;

  EkString name;
  EkObject* object = nullptr;  // owned
};
