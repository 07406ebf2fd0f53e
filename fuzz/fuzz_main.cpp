// One libFuzzer target: TS_FUZZ_RUN names the check it runs (see checks/checks.h).

#include <cstdio>
#include <cstdlib>

#include "checks/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        ts::fuzz::TS_FUZZ_RUN(data, size);
    } catch (const ts::fuzz::Broken& e) {
        std::fprintf(stderr, "invariant broken: %s\n", e.what());
        std::abort();
    }
    return 0;
}
