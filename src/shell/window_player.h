// Plays a document in an ordinary desktop window until it is closed (Escape
// or the window's close button).
#pragma once

#include <cstdint>

#include "document/byte_block.h"
#include "sound/background_music.h"

namespace lumen {

// Returns the process exit code; 1 with a message when no window can be made.
int PlayInWindow(const ByteBlock& document, uint32_t width, uint32_t height, int picturePosition,
                 const UserSoundLevels& levels);

}  // namespace lumen
