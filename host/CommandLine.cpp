/*
 * Parses in two passes. The first only looks for -h, --help and --version before "--", and if any
 * is found it returns at once. The second sorts each argument into an option, kept as a name and
 * value pair in the order given, or a positional, checking both against the rules. It then
 * confirms that every positional and required option is present. Has and Value search the stored
 * pairs in order.
 */
#include "host/CommandLine.h"

namespace quarvel {
namespace host {

// Matches the whole name, dashes included, so a "--size=3" argument must be cut at '=' before the
// lookup.
const OptionRule* FindOption(const CommandLineRules& rules, const std::string& name) {
  for (const OptionRule& option : rules.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

bool CommandLine::Parse(const std::vector<std::string>& arguments, const CommandLineRules& rules,
                        std::string& error) {
  for (const std::string& argument : arguments) {
    // An -h after "--" is a name. With ["--", "-h"], help stays false.
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") help = true;
    if (argument == "--version") version = true;
  }
  // When help or version is asked for, unknown options and missing arguments go unreported.
  if (help || version) return true;

  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is a name, as other tools take it.
    const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    // This is tested before isOption, because "--" is two characters long and starts with '-'. A
    // second "--" is taken as a positional.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (isOption) {
      // With no '=', equals is npos and the name is the whole argument. So "--size=3" gives
      // "--size" and "3".
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      const OptionRule* option = FindOption(rules, name);
      if (option == nullptr) {
        error = "unknown option " + name;
        return false;
      }
      if (Has(name)) {
        error = name + " given twice";
        return false;
      }
      std::string value;
      if (option->value == nullptr) {
        if (equals != std::string::npos) {
          error = name + " takes no value";
          return false;
        }
      } else if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken even when it starts with '-'. In "--out -", the value is "-".
        value = arguments[++i];
      } else {
        error = name + " needs a value (" + option->value + ")";
        return false;
      }
      options.push_back({name, value});
    } else if (positional.size() < rules.positional.size() || rules.lastRepeats) {
      positional.push_back(argument);
    } else {
      error = "unexpected argument " + argument;
      return false;
    }
  }
  // Names the first positional not given. With rules {"INPUT", "OUTPUT"} and one name, this gives
  // "missing OUTPUT".
  if (positional.size() < rules.positional.size()) {
    error = std::string("missing ") + rules.positional[positional.size()];
    return false;
  }
  for (const OptionRule& option : rules.options) {
    if (option.required && !Has(option.name)) {
      error = std::string("missing ") + option.name;
      return false;
    }
  }
  return true;
}

bool CommandLine::Has(const std::string& name) const {
  for (const Given& given : options) {
    if (given.name == name) return true;
  }
  return false;
}

// A flag and an absent option both give an empty string, so use Has to tell them apart.
std::string CommandLine::Value(const std::string& name) const {
  for (const Given& given : options) {
    if (given.name == name) return given.value;
  }
  return std::string();
}

}  // namespace host
}  // namespace quarvel
