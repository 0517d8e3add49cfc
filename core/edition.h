#pragma once

namespace tqv {

// The two editions differ only in their texts; the value is chosen by the
// entry point and handed to everything that speaks to the operator.
enum class Edition { English, Chinese };

} // namespace tqv
