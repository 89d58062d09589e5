// The one-line rule of failure messages, for texts that come from the picture libraries.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/cli/exit_status.h"

namespace {

// A library's message that runs over several lines (libtiff's, for one) is still reported on one.
TEST(FailureMessage, AMessageOverSeveralLinesIsReportedOnOne) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x.tif: Incorrect value for \"InkNames\";\n  tag ignored",
       "x.tif: Incorrect value for \"InkNames\"; tag ignored"},
      {"a\r\nb\n", "a b"},
      {"\nno break before\n\n", "no break before"},
      {"kept  as\tit is", "kept  as\tit is"},
  };
  for (const auto& [message, line] : cases) {
    EXPECT_EQ(cli::Failure(cli::ExitStatus::notWellFormed, message).what(), line);
  }
}

}  // namespace
