#include "script/system_variables.h"

#include "core/engine.h"

namespace qv {

// The table of system variables grows with the subsystems whose state they
// read; numbers without an entry read as nothing.
int64_t GetSystemInt(Engine& /*engine*/, int32_t number, int64_t /*element*/) {
  switch (number) {
    case 49: return 999;
    case 108: return 555;
    default: return 0;
  }
}

double GetSystemReal(Engine& /*engine*/, int32_t number, int64_t /*element*/) {
  switch (number) {
    case 10: return 3.141592653589793;
    default: return 0.0;
  }
}

std::string GetSystemString(Engine& /*engine*/, int32_t number, int64_t element) {
  switch (number) {
    case 127: return std::string(1, static_cast<char>(element & 0xFF));
    default: return {};
  }
}

}  // namespace qv
