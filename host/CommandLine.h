// The command-line convention both programs follow: positional arguments and
// options in any order, `--name value` or `--name=value`, `--` ending the
// options, -h or --help, and --version.
#pragma once

#include <string>
#include <vector>

namespace quarvel {
namespace host {

// Exit statuses of both programs.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // an input refused or an output not written
constexpr int kExitUsage = 2;

struct OptionRule {
  const char* name;   // with its dashes: "--size"
  const char* value;  // what the value stands for, as usage shows it; null for a flag
  bool required;
};

struct CommandLineRules {
  std::vector<const char*> positional;  // names, as usage shows them
  bool lastRepeats;                     // the last positional may be given many times
  std::vector<OptionRule> options;
};

// The rule of the option `name` (with its dashes); null when `rules` has none.
const OptionRule* FindOption(const CommandLineRules& rules, const std::string& name);

class CommandLine {
 public:
  // Sorts `arguments` (the program and command names left out) by `rules`.
  // False, with the problem in words in `error`, on a usage error. -h,
  // --help and --version before `--` are taken whatever else is wrong.
  bool Parse(const std::vector<std::string>& arguments, const CommandLineRules& rules,
             std::string& error);

  bool WantsHelp() const { return help; }
  bool WantsVersion() const { return version; }
  const std::vector<std::string>& Positional() const { return positional; }
  bool Has(const std::string& name) const;
  // The value of an option; empty when it was not given.
  std::string Value(const std::string& name) const;

 private:
  struct Given {
    std::string name;
    std::string value;
  };
  std::vector<std::string> positional;
  std::vector<Given> options;
  bool help = false;
  bool version = false;
};

}  // namespace host
}  // namespace quarvel
