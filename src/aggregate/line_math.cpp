/*
 * Applies the shared held-months rule to one asset, within the period stored at construction.
 */
#include "aggregate/line_math.h"

namespace aggregate {

short LineMath::MonthsHeld(const S_GENKA& genka) const {
    // Without aggregate:: the name would find this one-argument member and not compile.
    return static_cast<short>(aggregate::MonthsHeld(genka.acquire_date, genka.status,
                                                    genka.disposal_date, period_from_, period_to_));
}

}  // namespace aggregate
