#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/scripted_console.h"

namespace lodex {
namespace {

TEST(ScriptedConsoleTest, ReadWithoutKeyThrows) {
  ScriptedConsole con;
  EXPECT_THROW(con.ReadKey(), ScriptExhausted);
}

}  // namespace
}  // namespace lodex
