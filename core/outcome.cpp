/*
 * Gives each operation its fixed lower-case word; the results are string literals, so callers may
 * keep the pointer and must not free it.
 */
#include "core/outcome.h"

namespace tqv {

const char* OperationName(Operation op) {
    switch (op) {
    case Operation::None:
        return "none";
    case Operation::Download:
        return "download";
    case Operation::Auto:
        return "auto";
    case Operation::BlankCheck:
        return "blank";
    case Operation::Erase:
        return "erase";
    case Operation::Program:
        return "program";
    case Operation::Verify:
        return "verify";
    case Operation::ReadChip:
        return "read";
    case Operation::ReadId:
        return "id";
    case Operation::AddressWrite:
        return "write-address";
    case Operation::FirmwareUpgrade:
        return "firmware";
    case Operation::AutoDetect:
        return "auto-detect";
    }
    // Reached only by a value outside the enumerators, which then reads the same as no operation.
    return "none";
}

} // namespace tqv
