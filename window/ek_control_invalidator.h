// The control invalidator: a control redrawn from outside the GUI thread at a
// high rate records its redraw requests in an invalidator, and the one
// invalidator thread looks at every registered invalidator every 50 ms and
// posts an event for each one with something pending; the GUI thread then
// invalidates that rectangle of the control.
#pragma once

#include "core/ek_event.h"
#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "core/ek_startup.h"
#include "core/ek_sync.h"
#include "core/ek_thread.h"

#include <vector>

class EkWindowClient;

class EkControlInvalidator : public EkEventTarget {
 public:
  // Registers with the process's invalidator thread.
  explicit EkControlInvalidator(EkWindowClient* control = nullptr);
  ~EkControlInvalidator() override;
  EkControlInvalidator(const EkControlInvalidator&) = delete;
  EkControlInvalidator& operator=(const EkControlInvalidator&) = delete;

  void SetControl(EkWindowClient* control);

  // Any thread: adds an inclusive rectangle in the control's coordinates; the
  // pending area grows to the bounding box of both. Empty rectangles are ignored.
  void RequestInvalidate(const EkRect& rect);
  // {0, 0, -1, -1} when nothing is pending.
  EkRect PendingRect();

  // The thread's step: posts the invalidate event to the windows manager when
  // something is pending.
  void Process();
  // GUI thread: takes the pending rectangle and invalidates it on the control.
  void OnInvalidateHandler(EkOnNotifyParams& params);

 private:
  EkWindowClient* control_ = nullptr;
  EkEvent<EkOnNotifyParams, EkHandlerNoAdditionals> invalidateEvent_;
  EkRect pending_{0, 0, -1, -1};
  EkLock lock_;
};

class EkControlInvalidatorThread : public EkThread {
 public:
  EkControlInvalidatorThread();
  ~EkControlInvalidatorThread() override;

  // The process-wide thread object: the one made by the start-up step, else
  // one made at the first call.
  static EkControlInvalidatorThread* Instance();

  void AddInvalidator(EkControlInvalidator* invalidator);
  void RemoveInvalidator(EkControlInvalidator* invalidator);
  int32_t InvalidatorCount();

  // Every 50 ms: Process of every registered invalidator, under the list lock.
  int32_t Run() override;

 private:
  EkLock listLock_;
  EkList<EkControlInvalidator*> invalidators_;
};

// The window layer's start-up step: the invalidator thread object (slot 8),
// made but not started; the windows manager starts and stops it.
std::vector<EkStartupStep> EkWindowStartupSteps();
