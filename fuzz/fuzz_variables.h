// Typed variables for the fuzz targets' engines: each is filled with one
// value of its type (3, 0.5 or "text").
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/engine.h"
#include "script/variables.h"

namespace qv::fuzz {

inline void DeclareVariable(Engine& engine, int number, VariableType type, std::initializer_list<uint32_t> dims,
                            uint8_t group = 0) {
  VariableRecord& record = *FindVariable(engine, number);
  record.dimension_count = static_cast<int8_t>(dims.size());
  size_t i = 0;
  for (uint32_t d : dims) record.dims[i++] = d;
  record.group = group;
  int typed = 0;
  if (type == VariableType::kInt) typed = SetIntVarType(engine, record, 3);
  if (type == VariableType::kReal) typed = SetRealVarType(engine, record, 0.5);
  if (type == VariableType::kString) typed = SetStringVarType(engine, record, "text");
  // The targets declare fixed shapes: a refused one is a fault of the target.
  if (typed != 0) std::abort();
}

}  // namespace qv::fuzz
