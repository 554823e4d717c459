#pragma once

#include <QString>

class RandomSource;

namespace examcode {

// Upper- and lower-case letters in pairs, then the digits 1 to 9 and 0.
inline constexpr char kAlphabet[] =
    "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
inline constexpr int kAlphabetSize = sizeof(kAlphabet) - 1;
inline constexpr int kLength = 10;

// Ten characters, each drawn on its own and uniformly from the alphabet.
QString generate(RandomSource& random);

}  // namespace examcode
