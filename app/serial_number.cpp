#include "app/serial_number.h"

#include "app/operations.h"
#include "app/record_builder.h"
#include "app/station.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/int_conv.h"
#include "link/channel.h"

#include <string>

namespace tqv {

namespace {

// Refuses an image write of length bytes from address that would not fit in the image.
void CheckFits(Station& st, uint32_t address, size_t length) {
    if (static_cast<uint64_t>(address) + length > DataBufferSize)
        throw CommandError(Fmt(st.env.T(msg::SnBeyondBuffer), address));
}

void Show(Station& st, uint32_t next) {
    st.panel.SNEdit.SetText(Fmt("0x%0.8x", next));
    st.serialNumbers.shown = st.panel.SNEdit.text;
}

void ShowNext(Station& st) {
    const SerialNumberPool& pool = st.serialNumbers;
    Show(st, pool.returned.empty() ? pool.next : *pool.returned.begin());
}

// A text in SNEdit that the pool did not write is a new start: numbers given back
// before it belong to the count it replaces.
bool OperatorSetNumber(const Station& st) {
    return st.panel.SNEdit.text != st.serialNumbers.shown;
}

} // namespace

bool OnlineSerialNumbers(const Panel& p) {
    return p.ChkBoxPCSN.checked && p.CheckBoxSN.checked;
}

void InitConfigSNForm(ConfigSNForm& f) {
    f.TConfigSNForm.caption = msg::FixedSnCaption.en;
    f.Label1.caption = "数据存储首地址：   ";
    f.AddrEditSN.text = "0x00000000";
    f.AddrEditSN.maxLength = 10;
    f.Label2.caption = "数据内容：   ";
    f.EditDataSN.maxLength = 255;
    f.BitBtnOK.caption = "OK";
    f.BitBtnCancel.caption = "Cancel";
}

void CheckBoxSNClick(Station& st) {
    Panel& p = st.panel;
    const bool on = p.CheckBoxSN.checked;
    for (Control* c : {static_cast<Control*>(&p.SNEdit), static_cast<Control*>(&p.GainEdit),
                       static_cast<Control*>(&p.AddrEdit), static_cast<Control*>(&p.ChkBoxPCSN),
                       static_cast<Control*>(&p.SNOrderChk), static_cast<Control*>(&p.ChkBoxStrSN),
                       static_cast<Control*>(&p.BitBtnFixSN)})
        c->enabled = on;
}

void BeginNumberedRun(Station& st) {
    CheckFits(st, st.config.SnAddress, 4);
    // A job that stopped without an end of its own (a search started under it) leaves
    // its chip unfinished: its number is given back like a failed chip's.
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (!Working(st.link, *ch)) SerialNumberJobEnded(st, *ch, false);
    DataRecords d = st.Data();
    ComputeSums(d, st.load.RangeStart, st.load.RangeEnd);
}

namespace {

// The ledger's number for the next chip; empty without a ledger or when it has none.
std::optional<ChipNumber> LedgerNumberFor(Station& st, bool typed) {
    SerialLedger* ledger = st.serialLedger.ledger;
    if (!ledger) return std::nullopt;
    const std::string job = RecordJob(st, st.serialLedger.job);
    // SNEdit starts a job the ledger does not know; a known job goes on with the
    // ledger's count, so that no number is burned twice.
    const uint32_t first = st.config.SnInitial;
    const std::optional<LedgerNumber> n = ledger->Take(job, first, st.config.SnGain);
    if (!n) return std::nullopt;
    if (typed && n->countedElsewhere)
        st.log.WriteInfo(Fmt(st.env.T(msg::SnLedgerCounted), job.c_str(), n->number, first));
    // Should the ledger fail later, the station counts on from what it showed.
    SerialNumberPool& pool = st.serialNumbers;
    pool.returned.clear();
    pool.next = n->following;
    Show(st, n->following);
    ChipNumber c;
    c.number = n->number;
    c.ledgerJob = job;
    return c;
}

} // namespace

ChipNumber TakeSerialNumber(Station& st) {
    SerialNumberPool& pool = st.serialNumbers;
    const bool typed = OperatorSetNumber(st);
    if (typed) {
        pool.returned.clear();
        pool.next = st.config.SnInitial;
    }
    ChipNumber c;
    if (std::optional<ChipNumber> fromLedger = LedgerNumberFor(st, typed)) {
        c = std::move(*fromLedger);
    } else if (!pool.returned.empty()) {
        c.number = *pool.returned.begin();
        pool.returned.erase(pool.returned.begin());
        ShowNext(st);
    } else {
        c.number = pool.next;
        pool.next += st.config.SnGain;
        ShowNext(st);
    }
    c.address = st.config.SnAddress;
    const bool bigEndian = st.panel.SNOrderChk.checked;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t shift = bigEndian ? 24 - 8 * i : 8 * i;
        c.bytes[i] = static_cast<uint8_t>(c.number >> shift);
    }
    // The programmer verifies against the sums it is sent: they are this chip's, made
    // from the image's by the four bytes that differ, not by a walk over the image.
    std::array<uint8_t, 4> before{};
    for (uint32_t i = 0; i < 4; ++i)
        before[i] = st.buffer[c.address + i];
    c.sums = PatchSums(st.sums, st.load.RangeStart, st.load.RangeEnd, c.address, before.data(),
                       c.bytes.data(), c.bytes.size());
    for (uint32_t i = 0; i < 4; ++i)
        st.buffer[c.address + i] = c.bytes[i];
    st.grid.BytesChanged(c.address, c.address + 3);
    st.sums = c.sums;
    return c;
}

void GiveJobSerialNumber(Station& st, ProgrammerChannel& ch, const ChipNumber& c) {
    JobSetup& job = ch.Setup;
    job.SerialNumber = c.number;
    job.SnAt = c.address;
    job.SnBytes = c.bytes;
    job.Sums.ChipAcc32 = c.sums.ChipAcc32;
    job.Sums.ChipAcc16 = c.sums.ChipAcc16;
    job.Sums.ChipCrc16 = c.sums.ChipCrc16;
    st.serialNumbers.held[static_cast<size_t>(ch.Number - 1)] = SerialNumberPool::Held{c.number, c.ledgerJob};
}

void SerialNumberJobEnded(Station& st, ProgrammerChannel& ch, bool ok) {
    SerialNumberPool& pool = st.serialNumbers;
    std::optional<SerialNumberPool::Held>& slot = pool.held[static_cast<size_t>(ch.Number - 1)];
    if (!slot) return;
    const SerialNumberPool::Held held = std::move(*slot);
    slot.reset();
    if (held.ledgerJob && st.serialLedger.ledger) {
        SerialLedger& ledger = *st.serialLedger.ledger;
        // The ledger keeps a failed chip's number for the job's next chip, whatever the
        // operator typed since: the job's count is the ledger's.
        if (ok) {
            ledger.Burned(*held.ledgerJob, held.number, ch.Number);
            return;
        }
        ledger.Release(*held.ledgerJob, held.number);
        if (OperatorSetNumber(st)) return;
        // Should the ledger not answer the next take, the station's own count gives
        // the number again, and only that one.
        pool.returned.insert(held.number);
        if (const std::optional<uint32_t> next = ledger.Following(*held.ledgerJob))
            Show(st, *next);
        else
            ShowNext(st);
        return;
    }
    if (ok || OperatorSetNumber(st)) return;
    pool.returned.insert(held.number);
    ShowNext(st);
}

void BitBtnFixSNClick(Station& st) {
    if (RefusedWhileImageInUse(st)) return;
    st.configSN.TConfigSNForm.closeRequested = false;
    st.configSN.TConfigSNForm.result = Window::Result::None;
    st.seams.dialogs.ShowModal(st.configSN);
}

void ConfigSNOkClick(Station& st) {
    ConfigSNForm& f = st.configSN;
    if (f.EditDataSN.text.empty()) {
        st.env.Info(st.env.T(msg::FixedSnEmpty));
        f.EditDataSN.focusRequested = true;
        return;
    }
    const uint32_t address = StrToUInt32(f.AddrEditSN.text);
    const std::string& text = f.EditDataSN.text;
    CheckFits(st, address, text.size());
    if (RefusedWhileImageInUse(st)) return;
    for (size_t i = 0; i < text.size(); ++i)
        st.buffer[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
    DataRecords d = st.Data();
    ReportChipRange(d);
    f.TConfigSNForm.Close(Window::Result::Ok);
}

void WireSerialNumbers(Station& st) {
    InitConfigSNForm(st.configSN);
    st.panel.CheckBoxSN.onClick = st.Handler([&st] { CheckBoxSNClick(st); });
    st.panel.BitBtnFixSN.onClick = st.Handler([&st] { BitBtnFixSNClick(st); });
    st.configSN.BitBtnOK.onClick = st.Handler([&st] { ConfigSNOkClick(st); });
    st.configSN.BitBtnCancel.onClick = [&st] { st.configSN.TConfigSNForm.Close(Window::Result::Cancel); };
}

} // namespace tqv
