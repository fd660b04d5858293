// The failure codes the saver records in its error mode, and the message
// each one shows (in a message box in configuration mode, in the drifting
// error panel in the saver modes).
#pragma once

#include <cstdint>
#include <string_view>

namespace lumen {

// HRESULT-style codes; negative when read as int32_t.
inline constexpr uint32_t kErrFail = 0x80004005;               // "unspecified problem"
inline constexpr uint32_t kErrOutOfMemory = 0x8007000E;
inline constexpr uint32_t kErrOutOfVideoMemory = 0x8876017C;
inline constexpr uint32_t kErrNoDirect3D = 0x82000001;         // the graphics system could not start
inline constexpr uint32_t kErrNoCompatibleDevices = 0x82000003;
inline constexpr uint32_t kErrNoHardwareDevice = 0x82000005;   // no device to open for a unit
inline constexpr uint32_t kErrHardwareNotCompatible = 0x82000006;
inline constexpr uint32_t kErrInitFailed = 0x82000007;
inline constexpr uint32_t kErrNotCompatibleWithDesktop = 0x82000009;
inline constexpr uint32_t kErrMediaNotFound = 0x8200000B;      // same value as kErrMediaLoad
inline constexpr uint32_t kErrResetFailed = 0x8200000C;
inline constexpr uint32_t kErrDeviceObjectsFailed = 0x8200000D;  // has no text of its own: shows 2100
inline constexpr uint32_t kErrCreateDeviceFailed = 0x8200000E;
inline constexpr uint32_t kErrNoPreview = 0x8200000F;

inline constexpr uint32_t kOk = 0;

// True for a failure code (the sign bit of an HRESULT).
constexpr bool IsFailure(uint32_t code) { return (code & 0x80000000u) != 0; }

// The string-table id shown for a code; unknown codes get the generic 2100.
uint32_t ErrorStringId(uint32_t code);

struct ErrorText {
  std::string_view text;
  bool specific = false;  // false when the generic text 2100 had to be used
};

// The message for a code, as the error panel and message box show it.
ErrorText GetErrorText(uint32_t code);

}  // namespace lumen
