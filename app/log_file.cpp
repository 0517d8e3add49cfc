#include "app/log_file.h"

namespace tqv {

bool WriteLogFileAtClose(Station&) {
    return true;
}

} // namespace tqv
