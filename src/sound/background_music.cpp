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
    // Documents never name a file we write: an existing local file is only read; otherwise embedded bytes play from memory.
    if (file) {
      source.localFile = LocalSoundFile(file->file.name);
      if (source.localFile.empty()) source.bytes = file->file.data;
    }
    tracks_.push_back(std::move(source));
  }
}

void BackgroundMusic::PlayTrack(size_t index, const UserSoundLevels& settings) {
  current_ = index;
  const MusicSource& source = tracks_[index];
  auto bytes = std::make_shared<ByteBlock>(source.bytes.empty() ? ReadLocalSoundFile(source.localFile) : source.bytes);
  // The level is set before the start so a muted track never sounds.
  SetMusicVolume(MusicVolumeLevel(settings.soundVolume, settings.muteSound != 0));
  // A track that cannot play leaves the music silent: no completion follows.
  PlayMusic(bytes->span(), bytes);
}

void BackgroundMusic::StartMusic(const UserSoundLevels& settings) {
  cursor_ = 0;
  if (!tracks_.empty()) {
    PlayTrack(cursor_, settings);
    ++cursor_;
  }
  SetPrimaryVolume(PrimaryVolumeLevel(settings.soundVolume, settings.muteSound != 0));
}

void BackgroundMusic::ResumeMusic(const UserSoundLevels& settings) {
  if (tracks_.size() == 1) {
    PlayTrack(0, settings);
    cursor_ = 1;
  } else if (!tracks_.empty()) {
    if (cursor_ >= tracks_.size()) cursor_ = 0;
    PlayTrack(cursor_, settings);
    ++cursor_;
  }
  SetPrimaryVolume(PrimaryVolumeLevel(settings.soundVolume, settings.muteSound != 0));
}

void BackgroundMusic::OnMusicEvent(int code, const UserSoundLevels& settings) {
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

bool BackgroundMusic::PollMusicEvent(const UserSoundLevels& settings) {
  if (!TakeMusicFinished()) return false;
  OnMusicEvent(kMusicComplete, settings);
  return true;
}

void ShutdownSound() {
  SetPrimaryVolume(0);
  ReleaseMusic();
}

}  // namespace lumen
