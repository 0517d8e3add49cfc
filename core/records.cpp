#include "core/records.h"

#include <array>
#include <utility>

namespace tqv {

namespace {

constexpr std::array<std::pair<RecordResult, const char*>, 4> ResultNames{{
    {RecordResult::Running, "running"},
    {RecordResult::Ok, "ok"},
    {RecordResult::Ng, "ng"},
    {RecordResult::Unfinished, "unfinished"},
}};

} // namespace

const char* RecordResultName(RecordResult r) {
    for (const auto& [result, name] : ResultNames)
        if (result == r) return name;
    return "";
}

std::optional<RecordResult> RecordResultFromName(const std::string& name) {
    for (const auto& [result, n] : ResultNames)
        if (name == n) return result;
    return std::nullopt;
}

} // namespace tqv
