// The vocabulary of the configuration file: the channel keys, SPEEDOMETERKONTROL and the general
// keys, in the order in which a line is matched against them (a line matches the first key it
// begins with), followed by the keys of the Linux installation.
#pragma once
#include <string_view>

#include "config/values.h"

struct ConfigKey {
    std::string_view name;
    void (*apply)(ConfigLine& line);  // consumes what it recognises
    bool linuxKey = false;            // added for the Linux installation
    // A file or folder: its value keeps the letters from 176 up (æøå) that the reader drops from
    // every other line.
    bool path = false;
};

// The whole table in match order.
const ConfigKey* ConfigKeys(size_t& count);
// The key that a line (upper case) matches, or nullptr.
const ConfigKey* MatchConfigKey(std::string_view upperLine);
