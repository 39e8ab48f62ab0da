// An instruction's argument descriptors and data area, laid out as a
// compiled script file holds them, for tests that fetch arguments without
// running a script.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "script/command_args.h"
#include "tools/expr.h"

namespace qv::test {

// One argument of a test instruction.
struct TestArg {
  uint8_t keyword;
  tools::Expr expr;
  uint8_t eval_type = 0;  // 0: the expression's own
};

// An instruction's descriptors and data area, laid out as a script file
// holds them.
struct TestInstruction {
  std::vector<uint8_t> descriptors;
  std::vector<uint8_t> data;

  explicit TestInstruction(const std::vector<TestArg>& args) {
    for (const TestArg& arg : args) {
      const uint32_t offset = static_cast<uint32_t>(data.size());
      const uint32_t length = static_cast<uint32_t>(arg.expr.size());
      data.insert(data.end(), arg.expr.bytes().begin(), arg.expr.bytes().end());
      const uint8_t type = arg.eval_type != 0 ? arg.eval_type : arg.expr.DefaultEvalType();
      const uint8_t bytes[12] = {arg.keyword,
                                 0,
                                 type,
                                 0,
                                 static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16),
                                 static_cast<uint8_t>(length >> 24),
                                 static_cast<uint8_t>(offset),
                                 static_cast<uint8_t>(offset >> 8),
                                 static_cast<uint8_t>(offset >> 16),
                                 static_cast<uint8_t>(offset >> 24)};
      descriptors.insert(descriptors.end(), std::begin(bytes), std::end(bytes));
    }
  }
  InstructionArgs view() const { return {descriptors, data}; }
};

}  // namespace qv::test
