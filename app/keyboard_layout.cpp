#include "app/keyboard_layout.h"

namespace lumi {

char latinLetterOnRussianKey(std::uint32_t codePoint) {
  // The lower-case letters а (U+0430) to я (U+044F), each with the Latin
  // letter of its key; 0 for the letters on keys without one (х ъ ж э б ю).
  static constexpr char kKeys[32] = {
      'f', 0,   'd', 'u', 'l', 't', 0,   'p',  // а б в г д е ж з
      'b', 'q', 'r', 'k', 'v', 'y', 'j', 'g',  // и й к л м н о п
      'h', 'c', 'n', 'e', 'a', 0,   'w', 'x',  // р с т у ф х ц ч
      'i', 'o', 0,   's', 'm', 0,   0,   'z',  // ш щ ъ ы ь э ю я
  };
  if (codePoint < 0x0430 || codePoint > 0x044F) return 0;
  const char key = kKeys[codePoint - 0x0430];
  return key >= 'a' && key <= 'z' ? key : 0;
}

}  // namespace lumi
