#include "exam/exam_code.h"

#include "common/services.h"

namespace examcode {

static_assert(kAlphabetSize == 62);

QString generate(RandomSource& random) {
    QString code;
    code.reserve(kLength);
    for (int i = 0; i < kLength; ++i) code += QLatin1Char(kAlphabet[random.bounded(kAlphabetSize)]);
    return code;
}

}  // namespace examcode
