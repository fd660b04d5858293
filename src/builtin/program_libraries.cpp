#include "document/resource_library.h"
#include "builtin/builtin_resources.h"

namespace lumen {

void RegisterProgramLibraries() {
  // Only "QVD" resources are compiled in; effect resources arrive with the effects.
  RegisterResourceLibrary(u"", [](ResourceKind kind, uint32_t id) -> std::optional<std::span<const uint8_t>> {
    if (kind != ResourceKind::kQvd) return std::nullopt;
    return FindBuiltInResource(id);
  });
  RegisterResourceLibrary(u"common_res.dll", [](ResourceKind kind, uint32_t id) -> std::optional<std::span<const uint8_t>> {
    if (kind != ResourceKind::kQvd) return std::nullopt;
    return FindCommonResource(id);
  });
}

}  // namespace lumen
