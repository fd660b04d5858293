/*
 * Converts scene documents to and from JSON and builds new ones from picture files, behind a
 * command line with three subcommands. Dump and compose run the same VisitSceneDocument traversal
 * with different visitors, one reading a byte stream into JSON and the other reading JSON into a
 * byte stream. The new command instead fills a SceneDocument in memory and serialises it at the
 * end. Failures travel as exceptions up to RunDocTool, which prints them and returns 1.
 */
#include "shell/tools/doc_tool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>

#include "document/document_source.h"
#include "document/wide_string.h"
#include "platform/picture_decode.h"
#include "scene/picture_folder.h"
#include "scene/scene_document.h"
#include "shell/app/options.h"

namespace lumen {

Json DumpDocument(const ByteBlock& bytes, const std::optional<std::filesystem::path>& extractDir,
                  const std::filesystem::path& jsonDir) {
  QV_IOF_R in(bytes.span());
  JsonDumpVisitor dumper(in, extractDir, jsonDir);
  SceneDocument document;
  VisitSceneDocument(dumper, document);
  Json result;
  result["format"] = "lumen-scene document";
  // Merged into the top-level object rather than nested; the dumper's result is taken only after
  // the traversal has filled it.
  for (auto& [key, value] : dumper.Result().items()) result[key] = value;
  // Leftover bytes are reported, not refused: 12 bytes after the document give a count of 12.
  if (in.Remaining() > 0) result["ignoredTrailingBytes"] = in.Remaining();
  return result;
}

std::vector<uint8_t> ComposeDocument(const Json& json, const std::filesystem::path& baseDir) {
  if (!json.is_object()) throw ComposeError("$: expected an object");
  QV_IOF_W out;
  JsonComposeVisitor composer(json, baseDir, out);
  SceneDocument document;
  VisitSceneDocument(composer, document);
  return out.Take();
}

// A picture and its slide are added together and linked by the same key, so a skipped file leaves
// neither behind.
std::vector<uint8_t> NewPictureDocument(const std::vector<std::filesystem::path>& files,
                                        const PictureFolderOptions& options,
                                        const std::vector<std::filesystem::path>& music, std::ostream& errors,
                                        const LivingSlides* living, uint32_t livingSeed) {
  // Halves round away from zero, so 2.5 gives 3, and 0.3 with a least of 1 gives 1. Negative
  // seconds must not get here, as the unsigned conversion would turn -1 into a huge time.
  const auto wholeSeconds = [](float seconds, uint32_t least) {
    return std::max(least, static_cast<uint32_t>(std::lround(seconds)));
  };
  const PictureShowTimings& timings = options.timings;
  SceneDocument document;
  // Numbers the accepted pictures. It is part of the key, so two files with the same name in
  // different folders still get different keys.
  int64_t stamp = 0;
  for (const auto& file : files) {
    auto bytes = ReadPictureFile(file);
    // Decoded small, only to know the file plays (a JPEG scales by 1/8 at most).
    const auto size = bytes ? PictureSizeForDecode(*bytes) : std::nullopt;
    // An eighth of the longer side, rounded up, but at least 256: 4000 x 3000 is checked at 500,
    // while 1600 x 1200 would give 200 and is raised to 256.
    const uint32_t checkSide =
        size ? std::max<uint32_t>(256, (std::max(size->source.width, size->source.height) + 7) / 8) : 0;
    // The size test must come first: without a size there may be no bytes to dereference.
    if (!size || !DecodePicture(*bytes, checkSide)) {
      errors << "lumen-scene: skipped " << file.string() << ": not a picture that can be read\n";
      continue;
    }
    const LinkKey key{FromUtf8(file.filename().string()), ++stamp};
    ResourceRecord record;
    record.key = key.path;
    // Moves the bytes away, so the trial decode has to happen earlier; the size was taken before
    // and is still usable below.
    record.data = ByteBlock::Adopt(std::move(*bytes));
    document.store->Stored().pictures.push_back({key, {record}});

    auto slide = std::make_shared<QV_SlideContainer>();
    // A fade of 0 stays 0, while 0.2 seconds is raised to 1 so that a requested fade does not
    // vanish.
    slide->fadeInTime.SetValue(wholeSeconds(timings.fadeSeconds, timings.fadeSeconds > 0 ? 1 : 0));
    slide->fadeOutTime.SetValue(slide->fadeInTime.Value());
    slide->showTime.SetValue(wholeSeconds(timings.showSeconds, 1));
    slide->slideName.SetValue(key.path.Str());
    slide->layer = std::make_shared<QV_2D_Light>();
    slide->layer->picture.Set(key);
    QVM_Camera& camera = slide->layer->camera;
    camera.cameraAnimation.SetValue(timings.zoom > 1.0f || timings.panSpeed > 0.0f ? 1 : 0);
    // Zoom is stored in hundredths and pan speed in fiftieths: a zoom of 1.25 becomes 125, a pan
    // speed of 0.5 becomes 25.
    camera.zoom.SetValue(static_cast<uint32_t>(std::lround(timings.zoom * 100.0f)));
    camera.panSpeed.SetValue(static_cast<uint32_t>(std::lround(timings.panSpeed * 50.0f)));
    if (living && living->FamilyCount() > 0) {
      // The slide is not in the list yet, so the list's size is its own index, counted among
      // accepted pictures only.
      const size_t family = living->FamilyFor(livingSeed, document.root->slides.size());
      slide->objectDescriptions =
          living->Build(family, float(size->source.width), float(size->source.height));
    }
    document.root->slides.push_back(std::move(slide));
  }
  if (document.root->slides.empty()) throw std::runtime_error("no picture that can be read");
  for (const auto& file : music) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened and an empty one both give no bytes, so one test covers both,
    // and only that track is lost.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      errors << "lumen-scene: skipped " << file.string() << ": cannot be read\n";
      continue;
    }
    auto track = std::make_shared<QV_AudioFile>();
    track->name = FromUtf8(file.stem().string());
    track->file.name = FromUtf8(file.filename().string());
    track->file.data = ByteBlock::Adopt(std::move(bytes));
    document.root->audioFiles.push_back(std::move(track));
  }
  return WriteSceneDocument(document);
}

namespace {

int NewFromPictures(const PictureFolderOptions& options, std::optional<uint32_t> seed, const std::string& output,
                    const std::function<std::shared_ptr<const LivingSlides>()>& livingFamilies) {
  std::optional<uint32_t> shuffleSeed;
  // Without a seed the shuffle uses a fixed 0, whereas the choice of families below falls back to
  // the clock.
  if (options.shuffle) shuffleSeed = seed.value_or(0);
  const auto files = ListPictureFiles(options.folder, shuffleSeed, std::cerr).Paths();
  const auto music = options.music.empty() ? std::vector<std::filesystem::path>{} : ListMusicFiles(options.music);
  std::shared_ptr<const LivingSlides> living;
  if (options.living) {
    // The function may be empty, as it is by default in RunDocTool, and calling an empty
    // std::function throws; an empty function and a null result end in the same error.
    living = livingFamilies ? livingFamilies() : nullptr;
    if (!living) throw std::runtime_error("no living families in this program");
  }
  const uint32_t livingSeed =
      seed.value_or(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // Built completely before the output is opened, because opening truncates it: a failure up to
  // here leaves an existing file as it was.
  auto bytes = NewPictureDocument(files, options, music, std::cerr, living.get(), livingSeed);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + output);
  std::cout << "Wrote " << output << '\n';
  return 0;
}

int Dump(const std::string& input, const std::string& extract, const std::string& output) {
  ByteBlock bytes = LoadDocumentBytes(input);
  std::optional<std::filesystem::path> extractDir;
  if (!extract.empty()) {
    std::filesystem::create_directories(extract);
    extractDir = extract;
  }
  // References are written relative to where the JSON goes, so compose finds them.
  const std::filesystem::path jsonDir = output.empty() ? std::filesystem::path() : std::filesystem::path(output).parent_path();
  // For an output of "out/scene.json" the folder is "out"; a bare "scene.json" gives an empty
  // path, just as standard output does.
  Json json = DumpDocument(bytes, extractDir, jsonDir);
  std::string text = json.dump(2);
  if (output.empty()) {
    std::cout << text << '\n';
  } else {
    std::ofstream out(output, std::ios::trunc);
    out << text << '\n';
    if (!out) throw std::runtime_error("cannot write " + output);
  }
  return 0;
}

int Compose(const std::string& input, const std::string& output) {
  std::ifstream in(input);
  if (!in) throw std::runtime_error("cannot open " + input);
  Json json;
  try {
    json = Json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    // Adds the input's name, which the parser does not know because it sees only a stream.
    throw ComposeError(input + ": not valid JSON: " + e.what());
  }
  // The input's own folder is the base, matching the references Dump writes, whatever the current
  // folder is.
  auto bytes = ComposeDocument(json, std::filesystem::path(input).parent_path());
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + output);
  return 0;
}

}  // namespace

int RunDocTool(int argc, char** argv, const std::function<std::shared_ptr<const LivingSlides>()>& livingFamilies) {
  CLI::App app{"Scene document tools", "lumen-scene doc"};
  app.require_subcommand(1);
  // The subcommands can share these variables because exactly one of them must be given; that also
  // makes compose the remaining case at the end.
  std::string input, extract, output;
  auto* dump = app.add_subcommand("dump", "Print a document's object tree as JSON");
  dump->add_option("FILE", input, "A scene document, or a program holding one as resource QVD 107")->required();
  dump->add_option("--extract", extract, "Write embedded files into this folder (generated names)");
  dump->add_option("-o,--output", output, "Write the JSON here instead of standard output");
  auto* compose = app.add_subcommand("compose", "Build a document from its JSON form");
  compose->add_option("FILE.json", input, "The JSON form (as printed by dump --extract)")->required();
  compose->add_option("-o,--output", output, "The document to write")->required();
  auto* create = app.add_subcommand("new", "Write a new document: a slide show of a picture folder");
  PictureFolderOptions pictures;
  AddPictureFolderOptions(*create, pictures);
  // get_option throws for an unknown name, so the folder options must be added before this.
  create->get_option("--pictures")->required();
  uint32_t seed = 0;
  auto* seedOption = create->add_option("--seed", seed, "Seed of the shuffle");
  create->add_option("-o,--output", output, "The document to write")->required();
  if (auto status = ParseJobArguments(app, argc, argv)) return *status;
  try {
    // The option object tells whether --seed was given, so an explicit 0 stays distinct from no
    // seed.
    if (create->parsed())
      return NewFromPictures(pictures, *seedOption ? std::optional<uint32_t>(seed) : std::nullopt, output,
                             livingFamilies);
    if (dump->parsed()) return Dump(input, extract, output);
    return Compose(input, output);
  } catch (const LoadError& e) {
    // This handler stands before the general one, which has no access to Detail().
    std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "lumen-scene: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace lumen
