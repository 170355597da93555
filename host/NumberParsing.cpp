/*
 * Parses decimal option values: ParseNumber checks one whole text with strtol, and ParseNumberList
 * cuts a text at each separator and hands every piece to ParseNumber, stopping at the first piece
 * it refuses.
 */
#include "host/NumberParsing.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace quarvel {
namespace host {

bool ParseNumber(const std::string& text, long low, long high, std::int32_t& value) {
  // strtol alone would also take leading blanks and an empty string.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

bool ParseNumberList(const std::string& text, char separator, long low, long high,
                     std::vector<std::int32_t>& numbers) {
  numbers.clear();
  std::size_t start = 0;
  while (true) {
    // With no separator left, stop is npos and substr takes the rest, so "40x30" with 'x' gives 40
    // and then 30.
    const std::size_t stop = text.find(separator, start);
    std::int32_t number = 0;
    if (!ParseNumber(text.substr(start, stop - start), low, high, number)) return false;
    numbers.push_back(number);
    if (stop == std::string::npos) return true;
    start = stop + 1;
  }
}

}  // namespace host
}  // namespace quarvel
