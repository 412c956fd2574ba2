// The install engine's decoders: the jobs the install thread queues and the
// threads that decode, write and place them. Included by
// ek_install_operations.cpp only.
#pragma once

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_install_clashes.h"
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_install_operations.h"
#include "os/ek_os_files.h"
#include "os/ek_os_replace.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The element the library opens an entry's contents by.
inline EkXmlItem* EntryElement(const EkDefinition::Entry& entry) { return const_cast<EkXmlItem*>(entry.item); }

// Whether digest (hexadecimal, as the hash streams give it) is the entry's
// "md5"; never for an entry without one that reads.
inline bool SameDigest(const EkDefinition::Entry& entry, const EkString& digest) {
  uint8_t bytes[16];
  return entry.md5Read && EkDefinition::ParseDigest(digest, bytes) && std::memcmp(bytes, entry.md5, 16) == 0;
}

// One file to write. The install thread fills the first part, notes the file
// in the journal and queues the job; a decoder opens the entry through its own
// handle, writes the partial file and reports each block under the pool's
// lock. A job that may be placed ahead is then checked against its size and
// digest, given its mode and moved over its target by the decoder too.
struct EkInstallOperations::Job {
  EkString target, partial;
  const EkDefinition::Entry* listed = nullptr;  // the file's entry in the model
  int64_t size = 0;
  std::unique_ptr<EkLargeResourceLibraryStream> entry;
  EkStdFileStream file;
  bool dispatched = false;
  std::u16string key;  // EkInstallClashes::Key(target)
  // noted: the target was checked and told to the journal when queued (an
  // error then is the job's). place: besides, the entry has a digest and its
  // mode (if any) reads; the decoder sets placed, or placeError (the
  // system's error) when the mode or the move failed.
  bool noted = false, place = false, placed = false;
  int placeError = 0;
  bool started = false, halt = false, openFailed = false, opened = false, corrupt = false, finished = false;
  int openError = 0;  // the system's error when openFailed
  std::vector<int32_t> blocks;
  std::exception_ptr error, closeError;
  EkString digest;
};

// Decoder threads over the planned files. At most four jobs per thread wait or
// decode at a time (a queued job holds no decoding state); a finished job holds only its closed partial file, so more
// of those may lie ahead of the install thread, up to kAheadBytes and
// kAheadJobs, and a large entry does not hold up the decoders behind it. A
// planned file becomes a job only then, so the jobs' state is bounded by the
// read-ahead, not by the number of files. With two threads or more, the
// entries' blocks are decoded on a pool of as many workers and the decoder
// threads only write and hash them, so each processor decodes.
class EkInstallOperations::Decoders {
 public:
  static const int64_t kAheadBytes = int64_t{256} << 20;
  static const int64_t kInlineDecodeSize = int64_t{256} << 10;
  static const size_t kAheadJobs = 4096;

  Decoders(EkInstallOperations& ops, int32_t count) : ops_(ops), limit_(4 * count) {
    // One pool for the blocks of every large entry: its threads and the
    // decoded bytes waiting for their decoder stay within fixed bounds.
    if (ops_.blockDecoding_ && count > 1) blocks_ = std::make_unique<EkBZIPBlockPool>(count, ops_.decodeBudget_);
    Refill();
    for (int32_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Decoders() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (size_t i = taken_; i < next_; ++i)
      if (ops_.plan_[i].job != nullptr) Discard(*ops_.plan_[i].job);
    if (blocks_) {
      ops_.blockPoolRampUp_ = blocks_->AllBusyAfter();
      ops_.blockPoolEveryWorker_ = blocks_->EveryWorkerAfter();
    }
  }

  // The job for target when it is the next planned one and was queued; null
  // when the install thread writes the file itself. Either way the planned
  // file counts as being written until the next Take: the install thread has
  // then finished it.
  std::unique_ptr<Job> Take(const EkString& target) {
    if (holding_) clashes_.Leave(held_);
    holding_ = false;
    if (taken_ >= ops_.plan_.size()) return nullptr;
    const Planned& planned = ops_.plan_[taken_];
    if ((planned.job != nullptr ? planned.job->target : ops_.Target(planned)).Compare(target) != 0) return nullptr;
    if (next_ == taken_) {
      Enter(ops_.plan_[taken_]);
      ++next_;
    }
    std::unique_ptr<Job> job = std::move(ops_.plan_[taken_++].job);
    held_ = std::move(job->key);
    holding_ = true;
    if (job->dispatched) aheadBytes_ -= job->size;
    Refill();
    if (!job->dispatched) return nullptr;
    return job;
  }

  // The next planned file, when it is target, is not written after all.
  void Skip(const EkString& target) {
    if (std::unique_ptr<Job> job = Take(target)) Discard(*job);
  }

  // Waits for the job, calling block(n) for each block as it is written, and
  // queues further jobs as others finish.
  void Follow(Job& job, const std::function<void(int32_t)>& block) {
    size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      uint64_t finishes = finishes_;
      done_.wait(lock, [&] { return job.finished || job.blocks.size() > seen || finishes_ != finishes; });
      if (finishes_ != finishes) {
        lock.unlock();
        Refill();
        lock.lock();
      }
      while (seen < job.blocks.size()) {
        int32_t n = job.blocks[seen++];
        lock.unlock();
        try {
          block(n);
        } catch (...) {
          Halt(job);  // cancelled: the decoder lets go of the job first
          throw;
        }
        lock.lock();
      }
      if (job.finished && seen == job.blocks.size()) return;
    }
  }

  // Stops the job's decoder and deletes what it wrote.
  void Discard(Job& job) {
    if (!job.dispatched) return;
    Halt(job);
    job.entry.reset();
    if (job.opened && !job.placed) {
      job.file.Abandon();
      EkCatchAll("EkInstallOperations::Decoders", [&] { EkFileSystem::Delete(job.partial); });
    }
  }

 private:
  // Install thread only: queues the next planned jobs while the limits allow.
  // While the decoders have work, jobs go in batches of at least one per
  // decoder: the journal's notes of a batch reach its file in one write,
  // before any of its jobs is queued, and the queue's lock is taken once.
  void Refill() {
    std::vector<Planned>& plan = ops_.plan_;
    int32_t room = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      room = limit_ - unfinished_;
      const size_t batch = threads_.empty() ? 1 : threads_.size();
      if (unfinished_ > 0 && (room < static_cast<int32_t>(batch) || next_ - taken_ + batch > kAheadJobs)) return;
    }
    batch_.clear();
    while (next_ < plan.size() && room > 0) {
      if (aheadBytes_ >= kAheadBytes || next_ - taken_ >= kAheadJobs) break;
      // Two jobs naming one file would share its partial file: the later one
      // is written by the install thread in its turn, once the earlier one is
      // taken and written.
      const bool alone = Enter(plan[next_]);
      Job& job = *plan[next_++].job;
      if (!alone) continue;
      try {
        ops_.CreatePath(job.target.FileDirectory());
      } catch (const EkException&) {
        // In turn the directory would fail the same way, and a second try
        // must not hide the failure: the install thread throws it when it
        // comes to the file.
        job.error = std::current_exception();
        job.dispatched = job.finished = true;
        continue;
      }
      job.size = job.listed->hasSize ? job.listed->size : -1;
      if (job.size < 0) continue;  // written in turn, failing there as it would
      if (!Prepare(job, plan[next_ - 1].rewritable)) {
        job.dispatched = job.finished = true;  // fails in turn with the journal's error
        continue;
      }
      if (!job.place && !NotePartial(job)) continue;
      job.dispatched = true;
      aheadBytes_ += job.size;
      batch_.push_back(&job);
      --room;
    }
    if (batch_.empty()) return;
    if (ops_.journal_ != nullptr) {
      try {
        ops_.journal_->Flush();
      } catch (const EkException&) {
        // Nothing of the batch was made: each job fails in turn with the error.
        for (Job* job : batch_) {
          job->error = std::current_exception();
          job->finished = true;
        }
        return;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      unfinished_ += static_cast<int32_t>(batch_.size());
      queue_.insert(queue_.end(), batch_.begin(), batch_.end());
    }
    if (batch_.size() > 1)
      wake_.notify_all();
    else
      wake_.notify_one();
  }

  // Notes the partial file of a job that is not moved into place by its
  // decoder; false (the job then fails in turn) when the journal failed.
  bool NotePartial(Job& job) {
    if (ops_.journal_ == nullptr) return true;
    try {
      ops_.journal_->PartialFile(job.partial, EkInstallJournal::kLater);
    } catch (const EkException&) {
      job.error = std::current_exception();
      job.dispatched = job.finished = true;
      return false;
    }
    return true;
  }

  // Makes the planned file's job and notes its file as being written; true
  // when no other planned job before it, queued or not, is still writing
  // that file.
  bool Enter(Planned& planned) {
    planned.job = std::make_unique<Job>();
    Job& job = *planned.job;
    job.target = ops_.Target(planned);
    job.partial = job.target + ".ekpart";
    job.listed = planned.entry;
    job.key = EkInstallClashes::Key(job.target);
    return clashes_.Enter(job.key);
  }

  // Whether the decoder may move the job's file into place: only over a
  // rewritable level (a file that is there already is then replaced in turn
  // too), with a digest to check and a mode that reads, and once the journal
  // noted the target, so that a failed run takes the file away again. A
  // read-only target, which the install thread refuses, stays for its turn.
  // A target the journal knows to be fresh needs no look. False when the
  // journal failed: the job then holds its error.
  bool Prepare(Job& job, bool rewritable) {
    const EkDefinition::Entry& entry = *job.listed;
    if (!rewritable || !entry.hasMd5 || (entry.givesMode && !entry.hasMode)) return true;
    EkInstallJournal* journal = ops_.journal_;
    // A fresh target's note waits for the batch's flush, ahead of the
    // decoder's writing.
    bool fresh = false;
    try {
      fresh = journal != nullptr && journal->NoteFresh(job.target, EkInstallJournal::kLater);
    } catch (const EkException&) {
      job.noted = true;
      job.error = std::current_exception();
      return false;
    }
    if (!fresh) {
      uint32_t attributes = 0;
      if (ekos::GetAttributes(job.target.Utf8(), &attributes) && (attributes & ekos::kAttrReadOnly) != 0) return true;
    }
    job.noted = true;
    if (journal != nullptr && !fresh) {
      try {
        journal->BeforeWrite(job.target);  // at once: a kept copy is never left unnoted
      } catch (const EkException&) {
        job.error = std::current_exception();
        return false;
      }
    }
    job.place = true;
    return true;
  }

  void Work() {
    std::vector<uint8_t> buffer;  // only for entries not read in place
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = queue_.front();
        queue_.pop_front();
        job->started = true;
      }
      Decode(*job, buffer);
    }
  }

  void Decode(Job& job, std::vector<uint8_t>& buffer) {
    auto finish = [&] {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job.finished = true;
        --unfinished_;
        ++finishes_;
      }
      done_.notify_all();
    };
    try {
      // A small entry decodes here, without handing its block to a worker
      // and back; it touches little of this thread's decoding state, so the
      // decoders add little to the pool's memory.
      const bool pooled = job.size >= kInlineDecodeSize;
      job.entry.reset(
          ops_.library_->OpenResource(EntryElement(*job.listed), true, 0, pooled ? blocks_.get() : nullptr));
    } catch (...) {
      job.error = std::current_exception();
      finish();
      return;
    }
    if (!EkOpenNamingCause(
            [&] { job.file.Open(job.partial, EkFileWrite | EkFileCreate | EkFileTemporary | EkFilePrivate); },
            [&](const EkException&, int error) { job.openError = error; })) {
      job.entry.reset();
      job.openFailed = true;
      finish();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job.opened = true;
    }
    bool halted = false;
    int64_t total = 0;
    try {
      EkMD5Stream md5;
      // Progress goes in reads of kBufferSize, as an entry written in turn is
      // read, however the bytes come: a block-decoded entry is written from
      // its blocks in place, in pieces that never span two such reads.
      int32_t pending = 0;
      auto report = [&] {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          job.blocks.push_back(pending);
        }
        pending = 0;
        done_.notify_all();
      };
      for (;;) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          halted = stop_ || job.halt;
        }
        if (halted) break;  // the owner discards the job
        const uint8_t* data = nullptr;
        int32_t n = 0;
        bool copied = false;
        try {
          n = job.entry->ReadInPlace(&data, kBufferSize - pending);
          if (n < 0) {
            // Room for the whole entry up to kBufferSize, as a read in turn
            // takes it: the small entries decoded here keep the buffer small.
            copied = true;
            const size_t room = static_cast<size_t>(std::min<int64_t>(kBufferSize, job.size + 1));
            if (buffer.size() < room) buffer.resize(room);
            data = buffer.data();
            n = job.entry->Read(buffer.data(), static_cast<int32_t>(buffer.size()));
          }
        } catch (const EkException&) {
          job.corrupt = true;
          break;
        }
        if (n < 1) {
          if (pending > 0) report();
          break;
        }
        job.file.Write(data, n);
        if (ops_.writeMeter_ != nullptr) ops_.writeMeter_->Written(n);
        md5.Write(data, n);
        total += n;
        pending += n;
        if (pending == kBufferSize || copied) report();
      }
      if (!job.corrupt && !halted) {
        md5.Finish();
        job.digest = md5.ToHexText();
      }
    } catch (...) {
      job.error = std::current_exception();
    }
    // A finished job keeps no unpacking state or open file while it waits.
    job.entry.reset();
    if (!halted && !job.corrupt && !job.error) {
      try {
        job.file.Close();
      } catch (...) {
        job.closeError = std::current_exception();
      }
      if (job.place && !job.closeError && total == job.size && SameDigest(*job.listed, job.digest)) Place(job);
    }
    finish();
  }

  // Gives the checked partial file its mode, so it never appears without it,
  // and moves it over its target; on failure the install thread deletes the
  // partial file in the job's turn.
  static void Place(Job& job) {
    const std::string partial = job.partial.Utf8();
    const EkDefinition::Entry& entry = *job.listed;
    if (ekos::SetPermissions(partial, EkInstallOperations::FileMode(entry)) &&
        ekos::ReplaceFile(partial, job.target.Utf8())) {
      job.placed = true;
      return;
    }
    job.placeError = ekos::LastError();
    if (job.placeError == 0) job.placeError = EIO;
  }

  // Takes a queued job out of the queue, or stops its decoder and waits.
  void Halt(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!job.started) {
      for (auto i = queue_.begin(); i != queue_.end(); ++i)
        if (*i == &job) {
          queue_.erase(i);
          --unfinished_;
          break;
        }
      return;
    }
    job.halt = true;
    done_.wait(lock, [&] { return job.finished; });
  }

  EkInstallOperations& ops_;
  const int32_t limit_;
  std::unique_ptr<EkBZIPBlockPool> blocks_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  // Under the lock: queued jobs, jobs queued or decoding, jobs finished so far.
  std::deque<Job*> queue_;
  std::vector<Job*> batch_;  // install thread only: Refill's jobs
  int32_t unfinished_ = 0;
  uint64_t finishes_ = 0;
  bool stop_ = false;
  // Install thread only: plan indexes taken and queued, the sizes of the jobs
  // queued and not taken, the files of the jobs from the one taken last to
  // the last one queued.
  size_t taken_ = 0, next_ = 0;
  int64_t aheadBytes_ = 0;
  EkInstallClashes clashes_;
  std::u16string held_;
  bool holding_ = false;
};
