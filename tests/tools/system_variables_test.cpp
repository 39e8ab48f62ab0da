/*
 * Checks the list from ReferenceSystemVariables() for unique numbers below 1000, for the expected
 * type and dimensions of a sample of variables, and for gaps at chosen numbers. The list is
 * indexed by number once, and the later checks look variables up in that index.
 */
#include "tools/system_variables.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::tools {
namespace {

TEST(SystemVariablesTest, TypesAndIndexBounds) {
  const std::vector<VariableDefinition> definitions = ReferenceSystemVariables();
  // The map points into `definitions`, so that vector must outlive it and must not be resized
  // while it is in use.
  std::map<int, const VariableDefinition*> by_number;
  for (const VariableDefinition& d : definitions) {
    EXPECT_LT(d.number, 1000);
    EXPECT_TRUE(by_number.emplace(d.number, &d).second) << "declared twice: " << d.number;
  }
  struct Case {
    int number;
    VariableType type;
    std::vector<uint32_t> dims;
  };
  const Case cases[] = {
      {0, VariableType::kInt, {16}},      {1, VariableType::kInt, {5}},        {10, VariableType::kReal, {}},
      {12, VariableType::kString, {9}},   {14, VariableType::kString, {65536}}, {48, VariableType::kInt, {}},
      {50, VariableType::kInt, {}},       {51, VariableType::kReal, {}},       {52, VariableType::kString, {}},
      {53, VariableType::kInt, {17}},     {54, VariableType::kReal, {17}},     {55, VariableType::kString, {17}},
      {69, VariableType::kString, {17}},  {70, VariableType::kInt, {}},        {127, VariableType::kString, {256}},
      {144, VariableType::kInt, {1024}},  {279, VariableType::kInt, {16}},     {280, VariableType::kInt, {512}},
      {409, VariableType::kInt, {}},      {547, VariableType::kInt, {512}},
  };
  for (const Case& c : cases) {
    // ASSERT ends the test on a missing number. Without it, operator[] would insert a null pointer
    // and the next line would dereference it.
    ASSERT_TRUE(by_number.count(c.number)) << c.number;
    EXPECT_EQ(by_number[c.number]->type, c.type) << c.number;
    EXPECT_EQ(by_number[c.number]->dims, c.dims) << c.number;
  }
  // Numbers the engine does not read stay undeclared.
  for (int unused : {16, 47, 71, 102, 548, 999}) EXPECT_FALSE(by_number.count(unused)) << unused;
  // The file writer takes them all.
  EXPECT_NO_THROW(WriteVariableDefinitions(definitions));
}

}  // namespace
}  // namespace qv::tools
