// Background music: the slide show's audio files played one after the
// other through the process's one music stream, looping over the list. A
// render unit owns its playlist cursor; the stream is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "document/byte_block.h"
#include "scene/slide_show.h"

namespace lumen {

// The user's "SoundVolume" and "MuteSound" settings, as read from the
// settings store at the moment they apply ("SoundBalance" applies nowhere).
struct UserSoundLevels {
  uint32_t soundVolume = 100;  // 0-100
  uint32_t muteSound = 0;      // non-zero silences the music and buffer voices
};

// Where one playlist entry's music comes from. Embedded bytes play from
// memory; a local file is only ever read.
struct MusicSource {
  ByteBlock bytes;
  std::filesystem::path localFile;
  bool Empty() const { return bytes.empty() && localFile.empty(); }
};

// The music event that means "the track played to its end".
inline constexpr int kMusicComplete = 1;

class BackgroundMusic {
 public:
  // Takes one source per audio file, in list order (after the document is loaded).
  void Prepare(const std::vector<std::shared_ptr<QV_AudioFile>>& files);
  // From the first entry: plays it and moves the cursor past it. Then sets
  // the primary level from the settings.
  void StartMusic(const UserSoundLevels& settings);
  // After a device reset silenced the music (ShutdownSound): a lone track
  // plays from its start again; otherwise the track at the cursor plays
  // (the first one when the cursor stands at the end) and the cursor moves
  // past it. Then sets the primary level from the settings.
  void ResumeMusic(const UserSoundLevels& settings);
  // Reacts to one event of the music stream; only kMusicComplete does anything.
  void OnMusicEvent(int code, const UserSoundLevels& settings);
  // Once per frame on the frame thread: delivers a completion the mixer
  // reported as kMusicComplete. True when one was delivered.
  bool PollMusicEvent(const UserSoundLevels& settings);

  size_t TrackCount() const { return tracks_.size(); }
  const MusicSource& Source(size_t index) const { return tracks_[index]; }
  // The entry the next completion moves to (may equal TrackCount()).
  size_t Cursor() const { return cursor_; }
  // The entry started last, if any.
  std::optional<size_t> CurrentTrack() const { return current_; }

 private:
  void PlayTrack(size_t index, const UserSoundLevels& settings);

  std::vector<MusicSource> tracks_;
  size_t cursor_ = 0;
  std::optional<size_t> current_;
};

// At device release: the primary level back to 0 dB, the music stopped and unloaded.
void ShutdownSound();

}  // namespace lumen
