/*
 * Runs preshaders, small arithmetic programs parsed by MojoShader, on the CPU: they turn an array
 * of input floats into output floats. ValidatePreshader checks opcodes, widths and operand ranges
 * against the array sizes; RunPreshader then interprets the instructions in order with no checks
 * of its own. So a program must pass validation, with sizes the real arrays meet, before it is
 * run. Both take operand sizes from Width, which keeps what is checked equal to what is read.
 */
#include "platform/effect_preshader.h"

#include <cmath>
#include <vector>

namespace lumen {

namespace {

bool IsScalarOp(MOJOSHADER_preshaderOpcode op) { return op >= MOJOSHADER_PRESHADEROP_SCALAR_OPS; }

bool Supported(MOJOSHADER_preshaderOpcode op) {
  switch (op) {
    case MOJOSHADER_PRESHADEROP_MOVC:
    case MOJOSHADER_PRESHADEROP_NOISE:
    case MOJOSHADER_PRESHADEROP_DOT_SCALAR:
    case MOJOSHADER_PRESHADEROP_NOISE_SCALAR:
      return false;
    default:
      // Opcodes outside the known range are refused too. An opcode let through here needs a case
      // in RunPreshader, or it yields zeros.
      return op >= MOJOSHADER_PRESHADEROP_NOP && op <= MOJOSHADER_PRESHADEROP_DIV_SCALAR;
  }
}

// Operands a source or destination reads: one for the scalar source of a scalar op.
uint32_t Width(const MOJOSHADER_preshaderInstruction& inst, uint32_t operand) {
  // The last operand is the destination. A MUL_SCALAR of 3 elements reads 1 value from operand 0
  // and 3 from operand 1, and writes 3.
  const bool destination = operand + 1 == inst.operand_count;
  return (!destination && operand == 0 && IsScalarOp(inst.opcode)) ? 1 : inst.element_count;
}

}  // namespace

bool ValidatePreshader(const MOJOSHADER_preshader& p, size_t inputFloats, size_t outputFloats, std::string* error) {
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  for (unsigned i = 0; i < p.instruction_count; ++i) {
    const MOJOSHADER_preshaderInstruction& inst = p.instructions[i];
    if (!Supported(inst.opcode)) return fail("preshader uses an instruction that is not supported");
    if (inst.element_count < 1 || inst.element_count > 4) return fail("preshader instruction has a bad width");
    // One to three sources and a destination; with the width limit above, this is what fits
    // src[3][4] in RunPreshader.
    if (inst.operand_count < 2 || inst.operand_count > 4) return fail("preshader instruction has bad operands");
    for (unsigned k = 0; k < inst.operand_count; ++k) {
      const MOJOSHADER_preshaderOperand& operand = inst.operands[k];
      // One past the last element, in 64 bits so that a large index cannot wrap. Index 6 with
      // width 3 gives 9, which needs at least 9 floats.
      const uint64_t end = uint64_t(operand.index) + Width(inst, k);
      const bool destination = k + 1 == inst.operand_count;
      // RunPreshader uses operand.index alone, so an index computed at run time would be ignored.
      if (operand.array_register_count > 0) return fail("preshader indexes arrays");
      switch (operand.type) {
        case MOJOSHADER_PRESHADEROPERAND_LITERAL:
          // Literals and inputs cannot be destinations: RunPreshader writes whatever is not a
          // temporary to `outputs`, where this index was not checked.
          if (destination || end > p.literal_count) return fail("preshader literal out of range");
          break;
        case MOJOSHADER_PRESHADEROPERAND_INPUT:
          if (destination || end > inputFloats) return fail("preshader input out of range");
          break;
        case MOJOSHADER_PRESHADEROPERAND_OUTPUT:
          // Outputs may also be sources, so a program can read back what it wrote, or what the
          // caller left there.
          if (end > outputFloats) return fail("preshader output out of range");
          break;
        case MOJOSHADER_PRESHADEROPERAND_TEMP:
          if (end > p.temp_count) return fail("preshader temporary out of range");
          break;
        default:
          return fail("preshader operand of unknown kind");
      }
    }
  }
  return true;
}

void RunPreshader(const MOJOSHADER_preshader& p, const float* inputs, float* outputs) {
  std::vector<double> temps(p.temp_count, 0.0);
  for (unsigned i = 0; i < p.instruction_count; ++i) {
    const MOJOSHADER_preshaderInstruction& inst = p.instructions[i];
    const unsigned n = inst.element_count;
    // Sources are copied before anything is written, so an instruction may overwrite its own
    // operands. Operands it lacks stay 0, as do elements 1 to 3 of a scalar source, which is why
    // the scalar cases below use a[0].
    double src[3][4] = {};
    for (unsigned k = 0; k + 1 < inst.operand_count; ++k) {
      const MOJOSHADER_preshaderOperand& operand = inst.operands[k];
      const unsigned width = Width(inst, k);
      for (unsigned e = 0; e < width; ++e) {
        switch (operand.type) {
          case MOJOSHADER_PRESHADEROPERAND_LITERAL: src[k][e] = p.literals[operand.index + e]; break;
          case MOJOSHADER_PRESHADEROPERAND_INPUT: src[k][e] = inputs[operand.index + e]; break;
          case MOJOSHADER_PRESHADEROPERAND_OUTPUT: src[k][e] = outputs[operand.index + e]; break;
          // After validation only temporaries are left for this case.
          default: src[k][e] = temps[operand.index + e]; break;
        }
      }
    }
    const double* a = src[0];
    const double* b = src[1];
    const double* c = src[2];
    double dst[4] = {};
    double dot = 0.0;
    // Summed before the element loop because DOT writes the full total to each element: (1,2,3)
    // and (4,5,6) give 32 three times.
    for (unsigned e = 0; e < n; ++e) dot += a[e] * b[e];
    for (unsigned e = 0; e < n; ++e) {
      switch (inst.opcode) {
        case MOJOSHADER_PRESHADEROP_MOV: dst[e] = a[e]; break;
        case MOJOSHADER_PRESHADEROP_NEG: dst[e] = -a[e]; break;
        case MOJOSHADER_PRESHADEROP_RCP: dst[e] = 1.0 / a[e]; break;
        // floor rounds down, so the result is not negative: -0.25 gives 0.75.
        case MOJOSHADER_PRESHADEROP_FRC: dst[e] = a[e] - std::floor(a[e]); break;
        case MOJOSHADER_PRESHADEROP_EXP: dst[e] = std::exp(a[e]); break;
        case MOJOSHADER_PRESHADEROP_LOG: dst[e] = std::log(a[e]); break;
        case MOJOSHADER_PRESHADEROP_RSQ: dst[e] = 1.0 / std::sqrt(a[e]); break;
        case MOJOSHADER_PRESHADEROP_SIN: dst[e] = std::sin(a[e]); break;
        case MOJOSHADER_PRESHADEROP_COS: dst[e] = std::cos(a[e]); break;
        case MOJOSHADER_PRESHADEROP_ASIN: dst[e] = std::asin(a[e]); break;
        case MOJOSHADER_PRESHADEROP_ACOS: dst[e] = std::acos(a[e]); break;
        case MOJOSHADER_PRESHADEROP_ATAN: dst[e] = std::atan(a[e]); break;
        case MOJOSHADER_PRESHADEROP_MIN: dst[e] = a[e] < b[e] ? a[e] : b[e]; break;
        case MOJOSHADER_PRESHADEROP_MAX: dst[e] = a[e] > b[e] ? a[e] : b[e]; break;
        case MOJOSHADER_PRESHADEROP_LT: dst[e] = a[e] < b[e] ? 1.0 : 0.0; break;
        case MOJOSHADER_PRESHADEROP_GE: dst[e] = a[e] >= b[e] ? 1.0 : 0.0; break;
        case MOJOSHADER_PRESHADEROP_ADD: dst[e] = a[e] + b[e]; break;
        case MOJOSHADER_PRESHADEROP_MUL: dst[e] = a[e] * b[e]; break;
        case MOJOSHADER_PRESHADEROP_ATAN2: dst[e] = std::atan2(a[e], b[e]); break;
        case MOJOSHADER_PRESHADEROP_DIV: dst[e] = a[e] / b[e]; break;
        // Zero counts as passing and takes b; a NaN fails the test and takes c.
        case MOJOSHADER_PRESHADEROP_CMP: dst[e] = a[e] >= 0.0 ? b[e] : c[e]; break;
        case MOJOSHADER_PRESHADEROP_DOT: dst[e] = dot; break;
        case MOJOSHADER_PRESHADEROP_MIN_SCALAR: dst[e] = a[0] < b[e] ? a[0] : b[e]; break;
        case MOJOSHADER_PRESHADEROP_MAX_SCALAR: dst[e] = a[0] > b[e] ? a[0] : b[e]; break;
        case MOJOSHADER_PRESHADEROP_LT_SCALAR: dst[e] = a[0] < b[e] ? 1.0 : 0.0; break;
        case MOJOSHADER_PRESHADEROP_GE_SCALAR: dst[e] = a[0] >= b[e] ? 1.0 : 0.0; break;
        case MOJOSHADER_PRESHADEROP_ADD_SCALAR: dst[e] = a[0] + b[e]; break;
        case MOJOSHADER_PRESHADEROP_MUL_SCALAR: dst[e] = a[0] * b[e]; break;
        case MOJOSHADER_PRESHADEROP_ATAN2_SCALAR: dst[e] = std::atan2(a[0], b[e]); break;
        case MOJOSHADER_PRESHADEROP_DIV_SCALAR: dst[e] = a[0] / b[e]; break;
        default: dst[e] = 0.0; break;  // NOP; the rest is refused by ValidatePreshader
      }
    }
    const MOJOSHADER_preshaderOperand& out = inst.operands[inst.operand_count - 1];
    for (unsigned e = 0; e < n; ++e) {
      if (out.type == MOJOSHADER_PRESHADEROPERAND_TEMP) {
        temps[out.index + e] = dst[e];
      } else {
        // Outputs are rounded to float, so reading one back can give less precision than a
        // temporary, which stays double.
        outputs[out.index + e] = static_cast<float>(dst[e]);
      }
    }
  }
}

}  // namespace lumen
