// A parameter file (.vx742) with arbitrary content, loaded into the catalogue of each firmware family: a
// file is taken whole or refused with a reason, never half.
#include "fuzz_support.h"
#include "parameters/model/param_file.h"

namespace {

bool sameStates(const ParamSet& a, const ParamSet& b) {
    for (std::size_t g = 0; g < a.size(); ++g)
        for (std::size_t i = 0; i < a[g].items.size(); ++i) {
            const ParamItemState x = a[g].items[i].state();
            const ParamItemState y = b[g].items[i].state();
            if (x.intValue != y.intValue || x.floatValue != y.floatValue || x.changed != y.changed ||
                x.unread != y.unread)
                return false;
        }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = vxfuzz::inputFile("params.vx742", data, size);
    for (int firmware : {10, 14, 19}) {
        const ParamSet fresh = buildParamSet(firmware);
        ParamSet set = fresh;
        const QString problem = loadParamFile(set, path);
        vxfuzz::require(paramCount(set) == paramCount(fresh), "the catalogue survives loading");
        if (!problem.isEmpty())
            vxfuzz::require(sameStates(set, fresh), "a refused file changes no item");
    }
    return 0;
}
