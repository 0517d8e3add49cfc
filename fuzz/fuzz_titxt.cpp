// TI-TXT text of any shape must load without a fault and without a store outside the
// buffer (the sanitizers watch the buffer's edges).
#include "data/data_files.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tqv::DataBuffer buffer; // one allocation for the whole run, as in the program
    tqv::LoadState load;
    tqv::ReadTiTxtText(std::string_view(reinterpret_cast<const char*>(data), size), buffer, load);
    return 0;
}
