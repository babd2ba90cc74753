/*
 * Looks up a build's constant row by enum value, so rows must keep Build's order.
 */
#include "builds/variant.h"

namespace qv {

namespace {
const Variant kVariants[] = {
    {Build::A, "Krv", "KRV", ".mem"},
    {Build::B, "Rbq", "RBQ", ".rbq"},
    {Build::C, "Hzl", "HZL", ".hzl"},
};
}

const Variant& variant_for(Build build)
{
    return kVariants[static_cast<int>(build)];
}

} // namespace qv
