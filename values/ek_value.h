// Storables and values.
//
// EkStorable is a named item that turns itself into text and back and keeps
// itself in one attribute (its name) of an XML element. EkValue adds a type, a
// range and a presentation: default, clamp, steps, scaled increments, a
// position 0..1, display texts and content for controls, and the definition
// read from a control-tree element. EkValueRef<T> is where a value's data lives.
#pragma once

#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>
#include <type_traits>

class EkXmlItem;

// Where a value's data lives: in the reference itself or in an external
// variable owned by someone else (which must outlive every value bound to it).
template <class T>
class EkValueRef {
 public:
  // Empty: no value given; the own storage starts at zero.
  EkValueRef() : value_(), target_(&value_), assigned_(false) {}
  // Holds the value itself.
  EkValueRef(const T& value) : value_(value), target_(&value_), assigned_(true) {}  // NOLINT: implicit by design
  // Bound to an external variable (only a T* binds: a literal 0 stays a value).
  template <class P>
  requires std::is_same_v<P, T*>
  explicit EkValueRef(P variable) : value_(), target_(variable), assigned_(true) {}

  // A reference that holds its value yields one to the copy's own storage.
  EkValueRef(const EkValueRef& other) : value_(), target_(&value_), assigned_(other.assigned_) { CopyTarget(other); }
  EkValueRef& operator=(const EkValueRef& other) {
    if (this != &other) {
      assigned_ = other.assigned_;
      target_ = &value_;
      CopyTarget(other);
    }
    return *this;
  }

  // Assigning marks the reference assigned; the variable is written only when the value differs.
  EkValueRef& operator=(const T& value) {
    assigned_ = true;
    if (!(*target_ == value)) *target_ = value;
    return *this;
  }

  const T& Get() const { return *target_; }
  operator const T&() const { return *target_; }  // NOLINT: reads like the variable
  // The variable itself, for direct writes that leave `assigned` alone.
  T& Variable() { return *target_; }
  bool IsAssigned() const { return assigned_; }
  void SetAssigned() { assigned_ = true; }
  bool IsExternal() const { return target_ != &value_; }

 private:
  void CopyTarget(const EkValueRef& other) {
    if (other.target_ == &other.value_) {
      if (other.assigned_) value_ = other.value_;
    } else {
      target_ = other.target_;
    }
  }

  T value_;
  T* target_;
  bool assigned_;
};

// What a value shows: a text and its alignment, read as text flags by the
// control framework when it turns it into shared content data.
struct EkValueContent {
  EkString text;
  int32_t alignment = 8;  // text flags: left, centred vertically
};

class EkStorable : public EkObject {
 public:
  EkStorable();
  ~EkStorable() override;
  EkStorable(const EkStorable&) = delete;
  EkStorable& operator=(const EkStorable&) = delete;

  virtual EkString ToText() const;
  virtual void FromText(const EkString& text);
  // Returns whether the stored data changed.
  virtual bool ResetToDefault();
  // Sets the attribute `name` to ToText.
  virtual bool SaveXml(EkXmlItem& element);
  // FromText of the attribute `name` (found without regard to case), or ResetToDefault without it.
  virtual void LoadXml(EkXmlItem& element);

  EkString GetName() const { return name_; }

  // Kind and object attached to the storable; an owned one (kind 2) is deleted with it.
  EkOwnedPointer attached;

 protected:
  EkString name_;
};

class EkValue;
// Display-text handler: (value, input text) -> display text.
using EkValueDisplayHandler = EkString (*)(EkValue* value, const EkString& text);

class EkValue : public EkStorable {
 public:
  EkValue() = default;

  virtual void LoadDefinitionXml(EkXmlItem& element) = 0;
  // The handler's text for an empty input, or ToDisplayText.
  virtual EkString GetDisplayText() const;
  virtual EkString ToDisplayText() const = 0;
  virtual EkValueContent GetDisplayContent() const;
  // Content showing the value that position x (0..1) stands for; nothing is stored.
  virtual EkValueContent GetContentForNormalized(double x) const = 0;
  // Through the handler (then Clamp, true) or ParseText then Clamp.
  virtual bool SetFromDisplayText(const EkString& text);
  virtual bool ParseText(const EkString& text) = 0;
  virtual void Clamp() = 0;
  virtual bool Increment(int32_t steps, int32_t magnitude) = 0;
  virtual bool Step(int32_t count) = 0;
  virtual double GetNormalized() const = 0;
  virtual bool SetNormalized(double x) = 0;
  virtual int32_t GetStepCount() const = 0;
  // Index i of n steps stands for position i / (n - 1) (0 for n below 2).
  virtual EkValueContent GetContentForIndex(int32_t index) const;
  virtual int32_t GetMenuColumnCount() const;
  virtual bool SetIndex(int32_t index);

  // Takes the attribute "id" as the name when present.
  void LoadId(EkXmlItem& element);

  EkValueDisplayHandler GetDisplayHandler() const { return displayHandler_; }
  void SetDisplayHandler(EkValueDisplayHandler handler) { displayHandler_ = handler; }

  static EkValueContent MakeContent(const EkString& text);

 protected:
  double IndexToPosition(int32_t index) const { return IndexToPosition(index, GetStepCount()); }
  // index / (count - 1) for more than one step, else 0.
  static double IndexToPosition(int32_t index, int32_t count);

  EkValueDisplayHandler displayHandler_ = nullptr;
};
