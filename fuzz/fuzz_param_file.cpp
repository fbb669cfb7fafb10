// A parameter file (.vx742) with arbitrary content, loaded into the catalogue of each firmware family.
#include "fuzz_support.h"
#include "param_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = vxfuzz::inputFile("params.vx742", data, size);
    for (int firmware : {10, 14, 19}) {
        ParamSet set = buildParamSet(firmware);
        loadParamFile(set, path);
        vxfuzz::require(paramCount(set) > 0, "the catalogue survives loading");
    }
    return 0;
}
