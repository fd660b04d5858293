/*
 * Turns a failure code into its message in two steps: a switch picks a string-table id, then the
 * table supplies the text.
 */
#include "shell/saver/saver_mode_errors.h"

#include "shell/saver/string_table.h"

namespace lumen {

uint32_t ErrorStringId(uint32_t code) {
  switch (code) {
    case kErrFail: return kStrErrorGeneric;
    case kErrNoDirect3D: return kStrErrorNoDirect3D;
    case kErrInitFailed: return kStrErrorInitFailed;
    case kErrCreateDeviceFailed: return kStrErrorCreateDevice;
    case kErrNoCompatibleDevices: return kStrErrorNoCompatibleDevices;
    case kErrNoHardwareDevice: return kStrErrorNoHardwareDevice;
    case kErrHardwareNotCompatible: return kStrErrorHardwareNotCompatible;
    case kErrNotCompatibleWithDesktop: return kStrErrorNotCompatibleWithDesktop;
    // kErrMediaLoad shares this value, so a separate case for it would not compile.
    case kErrMediaNotFound: return kStrErrorMediaNotFound;
    case kErrResetFailed: return kStrErrorResetFailed;
    case kErrOutOfMemory: return kStrErrorOutOfMemory;
    case kErrOutOfVideoMemory: return kStrErrorOutOfVideoMemory;
    case kErrNoPreview: return kStrErrorNoPreview;
    // kErrDeviceObjectsFailed ends here, and so does kOk, because success is not filtered out
    // first.
    default: return kStrErrorGeneric;
  }
}

ErrorText GetErrorText(uint32_t code) {
  // The id is kept because `specific` is judged from it, not from the code.
  uint32_t id = ErrorStringId(code);
  // E_FAIL maps to the generic entry too, and counts as "generic" like any unknown code.
  return ErrorText{LoadStringText(id), id != kStrErrorGeneric};
}

}  // namespace lumen
