// Stored-form helpers the special layers share. Their on/off and mode
// switches are stored as unsigned longs (VisitIntAsULong, beside the effects
// they embed); their colours as signed ints.
#pragma once

#include "document/media_param.h"
#include "effects/fx_constructor.h"

namespace lumen {

// A 0x00BBGGRR colour stored as a signed int.
inline void VisitColourAsInt(FieldVisitor& v, const char* name, MediaParamTB<uint32_t>& p) {
  VisitParamWith(v, p, [&](uint32_t& c) {
    auto i = static_cast<int32_t>(c);
    v.Int(name, i);
    c = static_cast<uint32_t>(i);
  });
}

}  // namespace lumen
