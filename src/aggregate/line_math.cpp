#include "aggregate/line_math.h"

#include <algorithm>

namespace aggregate {

short LineMath::MonthsHeld(const S_GENKA& genka) const {
    int months = Inside(genka.acquire_date) ? T(genka.acquire_date) : months_;
    if (LeftTheBooks(genka.status)) {
        months = months - T(genka.disposal_date) + 1;
    }
    return static_cast<short>(std::clamp(months, 0, std::max<int>(months_, 0)));
}

}  // namespace aggregate
