#pragma once
// Readers with the Russian keyboard layout (ЙЦУКЕН) active type Cyrillic
// letters on the keys the program names by their Latin letters (l, p, d, i,
// m). The character a key types in that layout leads back to the key's Latin
// letter, so that the keys act the same in either layout. Shared by every
// platform's input translation.
#include <cstdint>

namespace lumi {

// The lower-case Latin letter on the key that types `codePoint` in the
// Russian layout, for the lower-case Cyrillic letters whose keys carry a
// Latin letter; 0 for every other character (capitals included: like their
// Latin counterparts they do nothing).
char latinLetterOnRussianKey(std::uint32_t codePoint);

}  // namespace lumi
