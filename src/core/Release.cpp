#include "core/Release.h"

#include <array>

namespace {

// "Quelbin Team", each byte being the character's code plus its position (1 to 12), so that
// the name does not stand in the binary as plain text.
constexpr std::array<unsigned char, 12> EncodedMaker = {82,  119, 104, 112, 103, 111,
                                                        117, 40,  93,  111, 108, 121};

} // namespace

QString MakerText() {
    QString text;
    text.reserve(static_cast<qsizetype>(EncodedMaker.size()));
    for (std::size_t i = 0; i < EncodedMaker.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        text += QChar(EncodedMaker[i] - position);
    }
    return text;
}
