#include "app/record_builder.h"

#include "app/station.h"
#include "core/chip_class.h"
#include "core/format.h"
#include "core/sha256.h"
#include "link/discovery.h"

namespace tqv {

namespace {

const char* CauseText(Cause c) {
    switch (c) {
    case Cause::None:
        return "";
    case Cause::Status:
        return "status";
    case Cause::TimeOut:
        return "time-out";
    case Cause::Disconnect:
        return "disconnect";
    case Cause::Refusal:
        return "refusal";
    }
    return "";
}

// The operations that send the image's bytes, or its check values, to the chip.
bool SendsImage(Operation op) {
    return op == Operation::Auto || op == Operation::Program || op == Operation::Verify ||
           op == Operation::AutoDetect;
}

} // namespace

std::string RecordJob(const Station& st, const std::string& named) {
    if (!named.empty()) return named;
    if (!st.projectFile.empty()) return st.projectFile;
    return st.load.DataLoaded ? st.load.DataFileName : std::string();
}

bool RecordsChip(Operation op) {
    switch (op) {
    case Operation::Auto:
    case Operation::BlankCheck:
    case Operation::Erase:
    case Operation::Program:
    case Operation::Verify:
    case Operation::ReadChip:
    case Operation::ReadId:
    case Operation::AddressWrite:
    case Operation::AutoDetect:
        return true;
    case Operation::None:
    case Operation::Download:
    case Operation::FirmwareUpgrade:
        return false;
    }
    return false;
}

// The number the channel's job was burned with: its own copy of the job holds it until
// the channel's next job starts, so it is still there when the job's outcome comes.
std::optional<uint64_t> BurnedSerialNumber(const Station& st, int channel) {
    const ProgrammerChannel& ch = channel == 1 ? st.channel1 : st.channel2;
    if (!ch.Setup.SerialNumber) return std::nullopt;
    return uint64_t{*ch.Setup.SerialNumber};
}

RecordBuilder::RecordBuilder(Station& st, RecordStore& store, RecordSettings settings)
    : st_(st), store_(store), settings_(std::move(settings)) {}

const std::string& RecordBuilder::ImageDigest() {
    const LoadState& load = st_.load;
    DigestKey key{load.DataFileName,  load.RangeStart,    load.RangeEnd,
                  st_.sums.ChipAcc32, st_.sums.ChipAcc16, st_.sums.ChipCrc16};
    if (digestKey_ && *digestKey_ == key) return digest_;
    digestKey_ = key;
    digest_.clear();
    if (load.DataLoaded && load.RangeStart <= load.RangeEnd && load.RangeEnd < DataBuffer::size())
        digest_ = Sha256Hex(st_.buffer.data() + load.RangeStart, size_t{load.RangeEnd} - load.RangeStart + 1);
    return digest_;
}

ChipRecord RecordBuilder::StartRecord(int channel, Operation operation) {
    ChipRecord r;
    r.startUtcMs = st_.seams.clock.UtcMs();
    r.station = settings_.station;
    r.operatorName = settings_.operatorName;
    r.imageFile = st_.load.DataLoaded ? st_.load.DataFileName : std::string();
    r.job = RecordJob(st_, settings_.job);
    r.channel = channel;
    const auto& ports = st_.panel.ComboBoxCOM.items;
    const size_t i = static_cast<size_t>(channel - 1);
    if (i < ports.size()) r.port = ports[i];
    const ProgrammerChannel& ch = st_.Channel(channel);
    r.identification = ch.Identification;
    r.firmware = DeviceVersion(ch.Identification);
    r.chip = st_.chip.ChipName;
    r.family = Fmt("%s 0x%0.2x", ClassText(ClassOf(st_.chip.FamilyCode)), uint32_t{st_.chip.FamilyCode});
    r.operation = OperationName(operation);
    const auto& panels = st_.panel.StatusBar1.panels;
    if (panels.size() > 1) {
        r.acc = panels[0].text;
        r.crc = panels[1].text;
    }
    return r;
}

void RecordBuilder::OperationStarted(int channel, Operation operation) {
    const size_t i = static_cast<size_t>(channel - 1);
    if (i >= open_.size()) return;
    open_[i].reset();
    if (!RecordsChip(operation)) return;
    Open o;
    o.record = StartRecord(channel, operation);
    o.key = store_.Begin(o.record);
    open_[i] = std::move(o);
}

void RecordBuilder::OperationEnded(const OperationOutcome& outcome) {
    const size_t i = static_cast<size_t>(outcome.channel - 1);
    if (i >= open_.size() || !RecordsChip(outcome.operation)) return;
    std::optional<Open> o = std::move(open_[i]);
    open_[i].reset();
    // A chip the programmer burned on its own has no start of the host's: it is stored
    // once, whole.
    if (!o || o->record.operation != OperationName(outcome.operation)) {
        o = Open{};
        o->record = StartRecord(outcome.channel, outcome.operation);
        o->record.startUtcMs -= outcome.elapsedMs;
    }
    ChipRecord& r = o->record;
    r.endUtcMs = st_.seams.clock.UtcMs();
    if (SendsImage(outcome.operation))
        r.imageSha256 = ImageDigest();
    else
        r.imageFile.clear();
    r.serial = BurnedSerialNumber(st_, outcome.channel);
    r.result = outcome.ok && !outcome.notBlank ? RecordResult::Ok : RecordResult::Ng;
    if (outcome.code) r.code = *outcome.code;
    r.text = outcome.text;
    r.cause = CauseText(outcome.cause);
    r.elapsedMs = outcome.elapsedMs;
    if (o->key)
        store_.Finish(*o->key, r);
    else if (const std::optional<int64_t> key = store_.Begin(r))
        store_.Finish(*key, r);
}

} // namespace tqv
