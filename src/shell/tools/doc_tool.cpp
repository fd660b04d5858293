#include "shell/tools/doc_tool.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "document/document_source.h"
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
  for (auto& [key, value] : dumper.Result().items()) result[key] = value;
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

namespace {

int Dump(const std::string& input, const std::string& extract, const std::string& output) {
  ByteBlock bytes = LoadDocumentBytes(input);
  std::optional<std::filesystem::path> extractDir;
  if (!extract.empty()) {
    std::filesystem::create_directories(extract);
    extractDir = extract;
  }
  // References are written relative to where the JSON goes, so compose finds them.
  const std::filesystem::path jsonDir = output.empty() ? std::filesystem::path() : std::filesystem::path(output).parent_path();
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
    throw ComposeError(input + ": not valid JSON: " + e.what());
  }
  auto bytes = ComposeDocument(json, std::filesystem::path(input).parent_path());
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + output);
  return 0;
}

}  // namespace

int RunDocTool(int argc, char** argv) {
  CLI::App app{"Scene document tools", "lumen-scene doc"};
  app.require_subcommand(1);
  std::string input, extract, output;
  auto* dump = app.add_subcommand("dump", "Print a document's object tree as JSON");
  dump->add_option("FILE", input, "A scene document, or a program holding one as resource QVD 107")->required();
  dump->add_option("--extract", extract, "Write embedded files into this folder (generated names)");
  dump->add_option("-o,--output", output, "Write the JSON here instead of standard output");
  auto* compose = app.add_subcommand("compose", "Build a document from its JSON form");
  compose->add_option("FILE.json", input, "The JSON form (as printed by dump --extract)")->required();
  compose->add_option("-o,--output", output, "The document to write")->required();
  if (auto status = ParseJobArguments(app, argc, argv)) return *status;
  try {
    if (dump->parsed()) return Dump(input, extract, output);
    return Compose(input, output);
  } catch (const LoadError& e) {
    std::cerr << "lumen-scene: " << e.what() << " (" << e.Detail() << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "lumen-scene: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace lumen
