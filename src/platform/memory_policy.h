// How the player's heap is set up for pictures, textures and render targets.
#pragma once

#include <cstddef>

namespace lumen {

// Called at start, before the graphics driver is loaded (later calls do
// nothing):
// - Freed memory stays with the process for the next allocation instead of
//   going back to the kernel at once: each picture of a show frees and then
//   needs again buffers of the same sizes (a decode's file bytes and pixels,
//   a texture's storage in the graphics driver). Blocks of up to 32 MiB come
//   from the heap, and the heap keeps up to 128 MiB free before it gives any
//   back.
// - The next `hugePageBytes` of the heap (up to the free amount it keeps)
//   are advised for transparent huge pages before anything is allocated
//   there, so the frame buffers, scene targets and textures a software
//   renderer makes and clears at start fault in 2 MiB at a time instead of
//   4 KiB. Only address space is taken now; memory is used as it is touched.
// A fresh page costs a fault at first touch; on a virtual machine one 4 KiB
// fault costs 17-30 microseconds, so a 1080p target costs tens of
// milliseconds in faults alone. Under a sanitizer (its own allocator) this
// does nothing.
void TuneHeap(size_t hugePageBytes = size_t(96) << 20);

}  // namespace lumen
