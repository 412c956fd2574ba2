// Value bindings of the controls that keep a value of their own or bind an
// outside variable: a binding that holds its own value is copied into the
// control's current storage when it is assigned, and sends the control back
// to its own storage when it is not; one bound to an outside variable makes
// the control read and write that variable in place (never freeing it).
#pragma once

#include "values/ek_value.h"

template <class T>
using EkValueBinding = EkValueRef<T>;

// Applies binding to a control whose storage is current (own: its own
// storage); true when the storage or the value changed.
template <class T>
bool EkApplyBinding(EkValueBinding<T>& binding, T*& current, T* own) {
  if (binding.IsExternal()) {
    T* target = &binding.Variable();
    if (target == current) return false;
    current = target;
    return true;
  }
  if (binding.IsAssigned()) {
    if (*current == binding.Get()) return false;
    *current = binding.Get();
    return true;
  }
  if (current == own) return false;
  current = own;
  return true;
}
