// One libFuzzer target; MORVEX_FUZZ_ENTRY names the entry it drives.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return morvexfuzz::MORVEX_FUZZ_ENTRY(data, size);
}
