// The command-line rules both programs share, one argument list a row, and
// the numbers bmptool's option values hold, one text a row.
#include <gtest/gtest.h>

#if defined(QUARVEL_HOST_SUPPORT)

#include <cstdint>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/NumberParsing.h"

namespace quarvel {
namespace host {
namespace {

// bmptool dpi's rules: two files, one option with a value, one flag.
const CommandLineRules kRules{
    {"IN", "OUT"}, false, {{"--dpi", "X[,Y]", true}, {"--gray", nullptr, false}}};

// One argument list and what parsing it under kRules must give; `positional` and `dpi` are
// compared only for accepted rows, so refused rows leave them empty.
struct Row {
  std::vector<std::string> arguments;
  const char* error;  // empty: accepted
  std::vector<std::string> positional;
  const char* dpi;  // the value --dpi ends with
};

// Each row is parsed by a fresh CommandLine. A row counts as accepted exactly when its error text
// is empty, and the error Parse reports must match that text word for word, so an accepted list
// must leave `error` empty.
TEST(CommandLineTest, ArgumentListsAndWhatTheyGive) {
  const Row rows[] = {
      {{"a", "b", "--dpi", "1,2"}, "", {"a", "b"}, "1,2"},
      {{"--dpi=1,2", "a", "b"}, "", {"a", "b"}, "1,2"},
      {{"a", "--dpi", "3,4", "b", "--gray"}, "", {"a", "b"}, "3,4"},
      // A lone "-" is a name (standard input or output), never an option.
      {{"-", "-", "--dpi", "1,2"}, "", {"-", "-"}, "1,2"},
      {{"--dpi", "1,2", "--", "-x", "--gray"}, "", {"-x", "--gray"}, "1,2"},
      {{"a", "b", "--dpi", "1,2", "--dpi", "3,4"}, "--dpi given twice", {}, ""},
      {{"a", "b", "--dpi=1,2", "--dpi=1,2"}, "--dpi given twice", {}, ""},
      {{"a", "b", "--dpi", "1,2", "--gray", "--gray"}, "--gray given twice", {}, ""},
      {{"a", "b"}, "missing --dpi", {}, ""},
      {{"a", "--dpi", "1,2"}, "missing OUT", {}, ""},
      {{"a", "b", "c", "--dpi", "1,2"}, "unexpected argument c", {}, ""},
      {{"a", "b", "--dpi"}, "--dpi needs a value (X[,Y])", {}, ""},
      {{"a", "b", "--dpi", "1,2", "--gray=1"}, "--gray takes no value", {}, ""},
      {{"a", "b", "--dpi", "1,2", "-q"}, "unknown option -q", {}, ""},
      {{"a", "b", "--size=3"}, "unknown option --size", {}, ""},
  };
  for (const Row& row : rows) {
    // The arguments are joined, each after a space (" a b --dpi 1,2"), so a failing check names
    // the list it came from.
    std::string shown;
    for (const std::string& argument : row.arguments) shown += " " + argument;
    SCOPED_TRACE(shown);
    CommandLine line;
    std::string error;
    const bool accepted = line.Parse(row.arguments, kRules, error);
    EXPECT_EQ(accepted, std::string(row.error).empty());
    EXPECT_EQ(error, row.error);
    if (accepted) {
      EXPECT_EQ(line.Positional(), row.positional);
      EXPECT_EQ(line.Value("--dpi"), row.dpi);
    }
  }
}

// Parse's result is ignored here: only the help and version flags are checked. The rows show that
// --help still counts after an earlier unknown option, and that --help after "--" is a positional
// name that sets neither flag.
TEST(CommandLineTest, HelpAndVersionWinBeforeTheEndOfOptions) {
  struct {
    std::vector<std::string> arguments;
    bool help;
    bool version;
  } const rows[] = {{{"-h"}, true, false},
                    {{"--unknown", "--help"}, true, false},
                    {{"a", "--version"}, false, true},
                    {{"a", "b", "--dpi", "1,2", "--", "--help"}, false, false}};
  for (const auto& row : rows) {
    CommandLine line;
    std::string error;
    line.Parse(row.arguments, kRules, error);
    // The last argument labels a failure, since it differs from row to row.
    EXPECT_EQ(line.WantsHelp(), row.help) << row.arguments.back();
    EXPECT_EQ(line.WantsVersion(), row.version) << row.arguments.back();
  }
}

// Option values as numbers: whole decimal numbers, signed or not, within the
// bounds, one separator between each two, nothing else anywhere.
TEST(CommandLineTest, NumberListsAndWhatTheyGive) {
  // These are the bounds of a 32-bit signed int. The low one is written as -2147483647L - 1 so
  // that it stays a long even where long is 32 bits and 2147483648 does not fit in it.
  constexpr long kLow = -2147483647L - 1;
  constexpr long kHigh = 2147483647L;
  struct {
    const char* text;
    char separator;
    long low;
    long high;
    bool accepted;
    // The expected numbers, compared only when the row is accepted.
    std::vector<std::int32_t> numbers;
  } const rows[] = {
      {"300", ',', 0, 1000, true, {300}},
      {"1,2", ',', 0, 1000, true, {1, 2}},
      {"40x30", 'x', 1, 65535, true, {40, 30}},
      {"-5,+7,0", ',', -10, 10, true, {-5, 7, 0}},
      {"-2147483648,2147483647", ',', kLow, kHigh, true, {-2147483647 - 1, 2147483647}},
      {"255,0,255", ',', 0, 255, true, {255, 0, 255}},
      {"", ',', 0, 1000, false, {}},
      {" 1", ',', 0, 1000, false, {}},
      {"1 ", ',', 0, 1000, false, {}},
      {"1, 2", ',', 0, 1000, false, {}},
      {"1,,2", ',', 0, 1000, false, {}},
      {"1,", ',', 0, 1000, false, {}},
      {",1", ',', 0, 1000, false, {}},
      {"1,2", 'x', 0, 1000, false, {}},
      {"0x10", ',', 0, 1000, false, {}},
      {"1.5", ',', 0, 1000, false, {}},
      {"256", ',', 0, 255, false, {}},
      {"-1", ',', 0, 255, false, {}},
      {"2147483648", ',', kLow, kHigh, false, {}},
      {"-2147483649", ',', kLow, kHigh, false, {}},
      {"99999999999999999999", ',', kLow, kHigh, false, {}},
  };
  // Every text also goes through ParseNumber, which takes no separator.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("'") + row.text + "' apart by '" + row.separator + "'");
    std::vector<std::int32_t> numbers;
    EXPECT_EQ(ParseNumberList(row.text, row.separator, row.low, row.high, numbers), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(numbers, row.numbers);
    }
    // `alone` is read only when ParseNumber is expected to succeed, so its starting 0 is never
    // compared.
    std::int32_t alone = 0;
    // ParseNumber must accept exactly the rows whose list is accepted and holds one number. For
    // example, "300" gives 300, while the accepted "1,2" is refused because it holds two.
    const bool one = row.accepted && row.numbers.size() == 1;
    EXPECT_EQ(ParseNumber(row.text, row.low, row.high, alone), one);
    if (one) {
      EXPECT_EQ(alone, row.numbers[0]);
    }
  }
}

}  // namespace
}  // namespace host
}  // namespace quarvel

#endif  // QUARVEL_HOST_SUPPORT
