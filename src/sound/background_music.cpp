#include "sound/background_music.h"

#include "platform/audio.h"
#include "platform/audio_gain.h"
#include "platform/audio_music.h"
#include "sound/sound_files.h"

namespace lumen {

void BackgroundMusic::Prepare(const std::vector<std::shared_ptr<QV_AudioFile>>& files) {
  tracks_.clear();
  cursor_ = 0;
  current_.reset();
  for (const auto& file : files) {
    MusicSource source;
    // A stored path naming an existing local file is played from that file,
    // read only. Otherwise the embedded bytes play straight from memory; they
    // are never written out under the document's file name.
    if (file) {
      source.localFile = LocalSoundFile(file->file.name);
      if (source.localFile.empty()) source.bytes = file->file.data;
    }
    tracks_.push_back(std::move(source));
  }
}

void BackgroundMusic::PlayTrack(size_t index, const SoundSettings& settings) {
  current_ = index;
  const MusicSource& source = tracks_[index];
  auto bytes = std::make_shared<ByteBlock>(source.bytes.empty() ? ReadLocalSoundFile(source.localFile) : source.bytes);
  // The level is set before the start so a muted track never sounds.
  SetMusicVolume(MusicVolumeLevel(settings.soundVolume, settings.muteSound != 0));
  // A track that cannot play leaves the music silent: no completion follows.
  PlayMusic(bytes->span(), bytes);
}

void BackgroundMusic::StartMusic(const SoundSettings& settings) {
  cursor_ = 0;
  if (!tracks_.empty()) {
    PlayTrack(cursor_, settings);
    ++cursor_;
  }
  SetPrimaryVolume(PrimaryVolumeLevel(settings.soundVolume, settings.muteSound != 0));
}

void BackgroundMusic::OnMusicEvent(int code, const SoundSettings& settings) {
  if (code != kMusicComplete || tracks_.empty()) return;
  if (cursor_ >= tracks_.size()) {
    if (tracks_.size() == 1) {
      // The only track loops: from its start again, at the level it had.
      RestartMusic();
      return;
    }
    cursor_ = 0;
  }
  PlayTrack(cursor_, settings);
  ++cursor_;
}

bool BackgroundMusic::PollMusicEvent(const SoundSettings& settings) {
  if (!TakeMusicFinished()) return false;
  OnMusicEvent(kMusicComplete, settings);
  return true;
}

void ShutdownSound() {
  SetPrimaryVolume(0);
  ReleaseMusic();
}

}  // namespace lumen
