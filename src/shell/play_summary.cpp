/*
 * Prints what a loaded document contains: a headline, a line per slide, a line per music file and
 * the resource counts. It only reads the document.
 */
#include "shell/play_summary.h"

namespace lumen {

// Follows the root, store, slide, layer and audio pointers without testing them, so it expects a
// fully loaded document.
void PrintPlaySummary(const SceneDocument& document, std::ostream& out) {
  const auto& slides = document.root->slides;
  out << "Scene document \"" << ToUtf8(document.versionString) << "\": " << slides.size()
      << (slides.size() == 1 ? " slide" : " slides") << ", " << document.root->audioFiles.size()
      << " music files\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    const QV_SlideContainer& s = *slides[i];
    // Slides are numbered from 1 for the reader: index 0 prints as "1.".
    out << "  " << i + 1 << ". \"" << ToUtf8(s.slideName.Value()) << "\": fade in "
        << s.fadeInTime.Value() << " s, show " << s.showTime.Value() << " s, fade out "
        << s.fadeOutTime.Value() << " s; picture " << ToUtf8(s.layer->picture.Path()) << " #"
        << s.layer->picture.Stamp() << "; camera "
        << (s.layer->camera.cameraAnimation.Value() ? "on" : "off") << "; "
        << s.objectDescriptions.size() << " objects, " << s.soundDescriptions.size() << " sounds\n";
  }
  for (const auto& audio : document.root->audioFiles)
    out << "  music: \"" << ToUtf8(audio->name) << "\" (" << audio->file.data.size() << " bytes)\n";
  // These are the resources stored in the document, counted whether or not a slide uses them.
  const auto& stored = document.store->Stored();
  out << "  resources: " << stored.pictures.size() << " pictures, " << stored.rawFiles.size()
      << " effect and mesh files, " << stored.guidPictures.size() << " brush pictures\n";
}

}  // namespace lumen
