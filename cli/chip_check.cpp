/*
 * Starts a Read ID on one channel, then judges the answer left in LastChipId against the chosen
 * catalogue row. The read must have ended before ChipIdRefusal is asked.
 */
#include "cli/chip_check.h"

#include "app/station.h"
#include "chips/chip_id.h"
#include "core/format.h"
#include "link/operation_table.h"
#include "link/reporting.h"
#include "link/requests.h"

namespace tqv::cli {

void StartChipIdRead(Station& st, ProgrammerChannel& ch) {
    LinkContext& ctx = st.linkCtx;
    CollectConfig(ctx);
    // Without this, a failed read would leave the ID of an earlier chip to be judged.
    ch.LastChipId.reset();
    StartJob(ctx, ch, Operation::ReadId);
    StartOperation(ctx, ch, Step::ChipIdCheck);
}

std::optional<std::string> ChipIdRefusal(const ChipRow& chosen, const ProgrammerChannel& ch, Edition e) {
    if (!ch.LastChipId) return Fmt(msg::ChipIdNotRead(e), ch.Number);
    const IdBytes read{(*ch.LastChipId)[0], (*ch.LastChipId)[1]};
    switch (JudgeChipId(chosen, read)) {
    case IdVerdict::NoChip:
        return Fmt(msg::ChipIdNoChipRefused(e), ch.Number);
    case IdVerdict::Mismatch: {
        // Mismatch implies that the row names ID bytes, since a row without them is judged
        // Unchecked; the dereference rests on that.
        const IdBytes own = *CatalogueId(chosen);
        return Fmt(msg::ChipIdMismatch(e), uint32_t{read.First}, uint32_t{read.Second}, chosen.Caption,
                   uint32_t{own.First}, uint32_t{own.Second});
    }
    case IdVerdict::Match:
    case IdVerdict::Unchecked:
        break;
    }
    return std::nullopt;
}

} // namespace tqv::cli
