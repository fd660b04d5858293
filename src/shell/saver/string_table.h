// The program's string table: every user-visible text that has a numeric id
// (product name, start-up error messages, display-settings texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumen {

// Ids of the string table.
inline constexpr uint32_t kStrProductName = 1000;

inline constexpr uint32_t kStrErrorGeneric = 2100;
inline constexpr uint32_t kStrErrorNoDirect3D = 2101;
inline constexpr uint32_t kStrErrorInitFailed = 2102;
inline constexpr uint32_t kStrErrorCreateDevice = 2103;
inline constexpr uint32_t kStrErrorNoCompatibleDevices = 2104;
inline constexpr uint32_t kStrErrorNoHardwareDevice = 2105;
inline constexpr uint32_t kStrErrorHardwareNotCompatible = 2106;
inline constexpr uint32_t kStrErrorNotCompatibleWithDesktop = 2107;
inline constexpr uint32_t kStrErrorMediaNotFound = 2108;
inline constexpr uint32_t kStrErrorResetFailed = 2109;
inline constexpr uint32_t kStrErrorOutOfMemory = 2110;
inline constexpr uint32_t kStrErrorOutOfVideoMemory = 2111;
inline constexpr uint32_t kStrErrorNoPreview = 2112;

// Display Settings "Help" texts, one per adapter situation.
inline constexpr uint32_t kStrHelpHardwareUsable = 2200;
inline constexpr uint32_t kStrHelpHardwareUnusableSoftwareUsable = 2201;
inline constexpr uint32_t kStrHelpHardwareUnusableSoftwareUnusable = 2202;
inline constexpr uint32_t kStrHelpHardwareUnusableNoSoftware = 2203;
inline constexpr uint32_t kStrHelpNoHardwareSoftwareUsable = 2204;
inline constexpr uint32_t kStrHelpNoHardwareSoftwareUnusable = 2205;
inline constexpr uint32_t kStrHelpNoHardwareNoSoftware = 2206;
inline constexpr uint32_t kStrHelpHardwareDisabledSoftwareUsable = 2207;
inline constexpr uint32_t kStrHelpHardwareDisabledSoftwareUnusable = 2208;
inline constexpr uint32_t kStrHelpHardwareDisabledNoSoftware = 2209;

// Display Settings rendering line under the adapter name.
inline constexpr uint32_t kStrRenderingHardware = 2210;
inline constexpr uint32_t kStrRenderingSoftware = 2211;
inline constexpr uint32_t kStrRenderingNone = 2212;

// The text of a string-table entry; nothing for an id the table lacks.
std::optional<std::string_view> FindString(uint32_t id);

// The text of an entry, or an empty view for an unknown id (the way a
// resource string load reports a missing entry).
std::string_view LoadStringText(uint32_t id);

}  // namespace lumen
