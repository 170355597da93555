// Whole decimal numbers in option values, alone ("300") or as a list joined
// by one separator ("0,9,0,9", "40x30"): ParseNumber and ParseNumberList.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {
namespace host {

// A whole decimal number within [low, high], optionally signed, and nothing
// else; false on anything else (blanks, an empty text, a value out of range).
bool ParseNumber(const std::string& text, long low, long high, std::int32_t& value);

// Every piece of `text` between separators as a number within [low, high],
// in order: "1,2" gives 1 and 2. False when any piece is not one (an empty
// piece included, as in "1,,2" or "1,"); `numbers` then holds those before it.
bool ParseNumberList(const std::string& text, char separator, long low, long high,
                     std::vector<std::int32_t>& numbers);

}  // namespace host
}  // namespace quarvel
