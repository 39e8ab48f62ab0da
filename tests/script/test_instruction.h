// An instruction's argument descriptors and data area, laid out as a
// compiled script file holds them, for tests that fetch arguments without
// running a script.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "base/bytes.h"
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

  TestInstruction() = default;
  explicit TestInstruction(const std::vector<TestArg>& args) {
    for (const TestArg& arg : args) Add(arg);
  }
  // Appends one argument: its descriptor, and its expression to the data.
  void Add(const TestArg& arg) {
    uint8_t descriptor[kArgDescriptorBytes] = {arg.keyword, 0,
                                               arg.eval_type != 0 ? arg.eval_type : arg.expr.DefaultEvalType(), 0};
    StoreU32Le(descriptor + 4, static_cast<uint32_t>(arg.expr.size()));
    StoreU32Le(descriptor + 8, static_cast<uint32_t>(data.size()));
    data.insert(data.end(), arg.expr.bytes().begin(), arg.expr.bytes().end());
    descriptors.insert(descriptors.end(), std::begin(descriptor), std::end(descriptor));
  }
  InstructionArgs view() const { return {descriptors, data}; }
};

}  // namespace qv::test
