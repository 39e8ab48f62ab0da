// A fresh engine with a variable table and the runtime's own system
// variables, for the tests of the script runtime.
// Every message the runtime can report has a catalogue text "#<number>", so
// a test reads which message the last report was.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/engine.h"
#include "core/message_catalog.h"
#include "script/script_state.h"
#include "script/system_variables.h"
#include "script/variables.h"
#include "tests/core/engine_fixture.h"

namespace qv::test {

class ScriptFixture : public ::testing::Test {
 protected:
  static constexpr int kVariableCount = 2000;

  ScriptFixture() {
    for (MessageNumber number : {101000, 101010, 101020, 101030, 101100, 101110, 101140, 101150, 101210,
                                 101220, 107010, 107020, 108010, 108210, 108230, 160010, 900030}) {
      AddCatalogText(engine().core.errors.catalog, number, "#" + std::to_string(number));
    }
    ResetVariableTable(engine(), kVariableCount);
    // The runtime's own system variables, as start-up adds them.
    InstallScriptSystemVariables(engine().script->system_variables);
  }

  Engine& engine() { return fixture_.engine(); }

  // The message of the last report ("" when none) and a fresh start for the
  // next one.
  std::string TakeMessage() {
    std::string text = engine().core.errors.composed;
    engine().core.errors.composed.clear();
    engine().run.flags.quit = false;
    return text;
  }

  VariableRecord& Declare(int number, VariableType type, std::initializer_list<uint32_t> dims = {}) {
    VariableRecord& record = *FindVariable(engine(), number);
    record.dimension_count = static_cast<int8_t>(dims.size());
    size_t i = 0;
    for (uint32_t dim : dims) record.dims[i++] = dim;
    int result = -1;
    switch (type) {
      case VariableType::kInt: result = SetIntVarType(engine(), record, 0); break;
      case VariableType::kReal: result = SetRealVarType(engine(), record, 0.0); break;
      case VariableType::kString: result = SetStringVarType(engine(), record, ""); break;
      case VariableType::kNone: result = 0; break;
    }
    EXPECT_EQ(result, 0);
    return record;
  }

 private:
  EngineFixture fixture_{AttachScriptState};
};

}  // namespace qv::test
