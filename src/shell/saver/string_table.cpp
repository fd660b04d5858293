/*
 * Looks up fixed texts by numeric id in a table built at compile time. The entries are sorted by
 * id, a static_assert stops the build if they are not, and FindString relies on that order for a
 * binary search. LoadStringText wraps FindString for callers that need not tell a missing id from
 * an empty text. The returned views point at string literals, so they stay valid for the whole run
 * and no caller has to copy or free them.
 */
#include "shell/saver/string_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace lumen {
namespace {

// One row of the table. Both members can be used in constant expressions, which lets the compiler
// evaluate kStrings and the order check below it.
struct StringEntry {
  uint32_t id;
  // Refers to the literal without copying it, so only text that lives as long as the program may
  // be put here. Adjacent literals in an entry are joined into one text.
  std::string_view text;
};

// Sorted by id. The double blanks after full stops are part of the texts.
constexpr std::array kStrings = {
    StringEntry{kStrProductName, "Lumen Scene"},

    StringEntry{kStrErrorGeneric, "There was an unspecified problem with this screen saver."},
    StringEntry{kStrErrorNoDirect3D,
                "Direct3D 8.0 could not be initialized.  Please install the latest version of DirectX."},
    StringEntry{kStrErrorInitFailed, "Could not initialize the screen saver."},
    StringEntry{kStrErrorCreateDevice, "Could not create the Direct3D device."},
    StringEntry{kStrErrorNoCompatibleDevices, "Could not find any compatible Direct3D devices."},
    StringEntry{kStrErrorNoHardwareDevice, "No hardware-accelerated Direct3D devices were found."},
    StringEntry{kStrErrorHardwareNotCompatible,
                "This screen saver requires functionality that is not available on your Direct3D hardware "
                "accelerator."},
    StringEntry{kStrErrorNotCompatibleWithDesktop,
                "This screen saver requires functionality that is not available on your Direct3D hardware "
                "accelerator with the current desktop display settings."},
    StringEntry{kStrErrorMediaNotFound, "Could not load required media."},
    StringEntry{kStrErrorResetFailed, "Could not reset the Direct3D device."},
    StringEntry{kStrErrorOutOfMemory, "Not enough memory."},
    StringEntry{kStrErrorOutOfVideoMemory, "Not enough video memory."},
    StringEntry{kStrErrorNoPreview, "No preview available"},

    StringEntry{kStrHelpHardwareUsable,
                "This video adapter supports hardware 3D rendering.  This screen saver can be displayed on this "
                "monitor."},
    StringEntry{kStrHelpHardwareUnusableSoftwareUsable,
                "This video adapter supports hardware 3D rendering, but this screensaver requires functionality "
                "not available in hardware.  A software renderer will be used instead.  This screen saver can be "
                "displayed on this monitor."},
    StringEntry{kStrHelpHardwareUnusableSoftwareUnusable,
                "This video adapter supports hardware 3D rendering, but this screensaver requires functionality "
                "not available in hardware or software.  This screen saver cannot be displayed on this monitor."},
    StringEntry{kStrHelpHardwareUnusableNoSoftware,
                "This video adapter supports hardware 3D rendering, but this screensaver requires functionality "
                "not available in hardware.  No software renderer is available.  This screen saver cannot be "
                "displayed on this monitor."},
    StringEntry{kStrHelpNoHardwareSoftwareUsable,
                "This video adapter does not support hardware 3D rendering.  A software renderer will be used "
                "instead.  This screen saver can be displayed on this monitor."},
    StringEntry{kStrHelpNoHardwareSoftwareUnusable,
                "This video adapter does not support hardware 3D rendering.  This screensaver requires "
                "functionality not available in the software renderer.  This screen saver cannot be displayed "
                "on this monitor."},
    StringEntry{kStrHelpNoHardwareNoSoftware,
                "This video adapter does not support hardware 3D rendering.  No software renderer is available.  "
                "This screen saver cannot be displayed on this monitor."},
    StringEntry{kStrHelpHardwareDisabledSoftwareUsable,
                "The video adapter supports hardware 3D rendering, but it has been disabled.  A software renderer "
                "will be used instead.  This screen saver can be displayed on this monitor."},
    StringEntry{kStrHelpHardwareDisabledSoftwareUnusable,
                "This video adapter supports hardware 3D rendering, but it has been disabled.  This screensaver "
                "requires functionality not available in the software renderer.  This screen saver cannot be "
                "displayed on this monitor."},
    StringEntry{kStrHelpHardwareDisabledNoSoftware,
                "This video adapter supports hardware 3D rendering, but it has been disabled.  No software "
                "renderer is available.  This screen saver cannot be displayed on this monitor."},
    StringEntry{kStrRenderingHardware, "The screen saver can use hardware 3D rendering on this monitor."},
    StringEntry{kStrRenderingSoftware, "The screen saver can use software 3D rendering on this monitor."},
    StringEntry{kStrRenderingNone, "The screen saver cannot be displayed on this monitor."},
};

// If the order broke, FindString could miss entries that are present, so a new entry goes in at
// its id's place, not simply at the end. The comparison is strict, so two entries with the same id
// pass this check; the search would then return the first of them.
static_assert(std::is_sorted(kStrings.begin(), kStrings.end(),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }),
              "the string table must stay sorted by id");

}  // namespace

std::optional<std::string_view> FindString(uint32_t id) {
  // Finds the first entry whose id is not below the wanted one. For 2105 that is the entry itself;
  // for 2113, which lies in a gap between two groups, it is the entry with id 2200; for 2213 it is
  // the end.
  auto it = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                             [](const StringEntry& e, uint32_t key) { return e.id < key; });
  // The end must be ruled out before the entry is read. The id is compared because the search may
  // have stopped at the next higher entry.
  if (it == kStrings.end() || it->id != id) return std::nullopt;
  return it->text;
}

// The view for an unknown id has length 0 and a null data pointer, so pass it on with its length
// and not as a C string.
std::string_view LoadStringText(uint32_t id) { return FindString(id).value_or(std::string_view()); }

}  // namespace lumen
