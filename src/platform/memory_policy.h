// How the player's allocator treats memory it is done with.
#pragma once

namespace lumen {

// Freed memory stays with the process for the next allocation instead of
// going back to the kernel at once: each picture of a show frees and then
// needs again buffers of the same sizes (a decode's file bytes and pixels, a
// texture's storage in the graphics driver). Fresh pages cost a fault each
// at first touch, which on a virtual machine can take as long as the
// decode itself and shows as a stutter when the next picture goes up.
// Blocks of up to 32 MiB come from the heap, and the heap keeps up to
// 256 MiB free before it gives any back. Call once, at start.
void KeepFreedMemory();

}  // namespace lumen
