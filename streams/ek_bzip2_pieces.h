#pragma once
// The memory of one libbz2 worker: the library asks for the same few large
// pieces for every block of a level, and a worker keeps them from block to
// block. Allocate and Free are libbz2's bzalloc and bzfree, with the pieces
// as their opaque pointer.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

struct EkBZIPPieces {
  struct Piece {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    bool used = false;
  };
  std::vector<Piece> pieces;

  static void* Allocate(void* opaque, int items, int size) {
    auto& pieces = static_cast<EkBZIPPieces*>(opaque)->pieces;
    const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
    Piece* best = nullptr;
    for (Piece& piece : pieces)
      if (!piece.used && piece.size >= bytes && (best == nullptr || piece.size < best->size)) best = &piece;
    if (best == nullptr) {
      // Free pieces too small for this level are not kept beside a new one.
      std::erase_if(pieces, [](const Piece& piece) { return !piece.used; });
      best = &pieces.emplace_back();
      best->data.reset(new (std::nothrow) char[bytes]);
      if (best->data == nullptr) {
        pieces.pop_back();
        return nullptr;
      }
      best->size = bytes;
    }
    best->used = true;
    return best->data.get();
  }
  static void Free(void* opaque, void* address) {
    for (Piece& piece : static_cast<EkBZIPPieces*>(opaque)->pieces)
      if (piece.data.get() == address) piece.used = false;
  }
};
