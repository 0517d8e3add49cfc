#include "link/reporting.h"

#include "core/format.h"

namespace tqv {

namespace {

void SetGauge(Gauge& g, int progress, int maximum) {
    g.maximum = maximum;
    g.progress = progress;
}

} // namespace

void SetStatusPanel(Panel& panel, size_t index, const std::string& text) {
    auto& panels = panel.StatusBar1.panels;
    if (index < panels.size()) panels[index].text = text;
}

void BeginOperation(LinkContext& ctx, ProgrammerChannel& ch, int32_t ticks, uint32_t endKiB) {
    ch.ProgressCount = 0;
    ch.Busy = true;
    ch.TimeoutTicks = ticks;
    Gauge& g = ctx.GaugeOf(ch);
    if (endKiB != 0) {
        ch.ProgressTotal = endKiB;
        g.maximum = static_cast<int>(endKiB);
    } else {
        ch.ProgressTotal = ch.Setup.Chip.SizeKiB;
        g.maximum = ticks;
    }
    g.progress = g.maximum / 100 + 1;
    g.color = GaugeColor::Blue;
}

void StartJob(LinkContext& ctx, ProgrammerChannel& ch, Operation operation) {
    ch.Job = operation;
    ch.JobOpen = true;
    ch.JobStartedMs = ctx.env.seams.clock.SteadyMs();
    ch.ChipCounted = ch.ChipCountedOk = false;
    // The flags of one operation speak of its own job only.
    ch.Download = {};
    ch.Auto = {};
    TakeJobSetup(ctx, ch);
    for (OutcomeListener* l : ctx.outcomes)
        l->OperationStarted(ch.Number, operation);
}

void TakeJobSetup(const LinkContext& ctx, ProgrammerChannel& ch) {
    JobSetup& job = ch.Setup;
    job.Chip = ctx.chip;
    job.Config = ctx.config;
    job.Sums = ctx.sums;
    job.ReadSize = ctx.load.ReadSize;
    job.StreamDownload = ctx.link.StreamDownload;
    job.SerialNumber.reset();
}

void FinishOperation(LinkContext& ctx, ProgrammerChannel& ch, bool failed, const Ending& why) {
    ch.Busy = false;
    ch.TickGauge = false;
    ch.StateCode = StIdle;
    Gauge& g = ctx.GaugeOf(ch);
    g.color = failed ? GaugeColor::Red : GaugeColor::Blue;
    // A programmer pulled off mid-way did not get to the end: a full bar would say it did.
    if (why.cause != Cause::Disconnect) g.progress = g.maximum;
    ctx.env.log.WriteInfoC(ch.Number, ctx.env.T(failed ? msg::OperationFailed : msg::OperationSuccess));
    EndJob(ctx, ch, failed, why);
}

void EndJob(LinkContext& ctx, ProgrammerChannel& ch, bool failed, const Ending& why) {
    if (!ch.JobOpen) return;
    ch.JobOpen = false;
    // A burn that ended before the programmer reported on its chip is counted by its
    // end: a stream is done when its bytes have left, and the report may come after (or
    // never reach a command line that closes the port). A later report on the chip is
    // then judged as a second report on it: it can only turn an OK into an NG.
    if (BurnsChips(ch.Job) && !ch.ChipCounted) {
        ch.ChipCounted = true;
        ch.ChipCountedOk = !failed;
        CountChip(ctx, ch, !failed);
    }
    OperationOutcome o;
    o.channel = ch.Number;
    o.operation = ch.Job;
    o.ok = !failed;
    o.notBlank = why.notBlank;
    o.code = why.code;
    o.cause = failed ? (why.cause == Cause::None ? Cause::Refusal : why.cause) : Cause::None;
    o.text = !why.text.empty() ? why.text : ctx.env.T(failed ? msg::OperationFailed : msg::OperationSuccess);
    o.elapsedMs = ctx.env.seams.clock.SteadyMs() - ch.JobStartedMs;
    for (OutcomeListener* l : ctx.outcomes)
        l->OperationEnded(o);
}

void CountChip(LinkContext& ctx, ProgrammerChannel& ch, bool ok) {
    LinkState& link = ctx.link;
    if (ok) {
        ++ch.OkCount;
        ++link.OkTotal;
        SetStatusPanel(ctx.env.panel, OkTotalPanel, Fmt("%d", link.OkTotal));
    } else {
        ++ch.NgCount;
        ++link.NgTotal;
        SetStatusPanel(ctx.env.panel, NgTotalPanel, Fmt("%d", link.NgTotal));
    }
}

namespace {

// A completion report counts a chip once. A report that comes while the host runs a
// burn (or after it, until the next job) belongs to that burn's chip: the first one
// counts it, a later failure on the same chip turns its OK into an NG. A report that
// comes while the host gave the programmer no chip job of its own (after a download,
// when the programmer burns the chips it detects itself) is a chip of its own. A report
// at the end of a check (verify, blank check, erase) counts nothing: it is not a burn.
// Returns true when the report was a chip of the programmer's own.
bool CountCompletion(LinkContext& ctx, ProgrammerChannel& ch, bool ok) {
    const bool programmerDriven = ch.Job == Operation::None || ch.Job == Operation::Download;
    if (programmerDriven) {
        CountChip(ctx, ch, ok);
        return true;
    }
    if (!BurnsChips(ch.Job)) return false;
    if (!ch.ChipCounted) {
        ch.ChipCounted = true;
        ch.ChipCountedOk = ok;
        CountChip(ctx, ch, ok);
        return false;
    }
    if (ch.ChipCountedOk && !ok) {
        ch.ChipCountedOk = false;
        --ch.OkCount;
        --ctx.link.OkTotal;
        // The panel keeps the form it was last given, with the corrected number.
        auto& panels = ctx.env.panel.StatusBar1.panels;
        const std::string burnForm = ctx.env.T(msg::BurnOkTotal);
        const std::string burnPrefix = burnForm.substr(0, burnForm.find("%d"));
        const bool burn = OkTotalPanel < panels.size() && panels[OkTotalPanel].text.rfind(burnPrefix, 0) == 0;
        SetStatusPanel(ctx.env.panel, OkTotalPanel, Fmt(burn ? burnForm.c_str() : "%d", ctx.link.OkTotal));
        ++ch.NgCount;
        ++ctx.link.NgTotal;
        SetStatusPanel(ctx.env.panel, NgTotalPanel, Fmt("%d", ctx.link.NgTotal));
    }
    return false;
}

} // namespace

std::string ResultText(Edition e, uint8_t code) {
    const Message* m = nullptr;
    switch (code) {
    case StatusPacketData:
        m = &msg::ResultPacketData;
        break;
    case CrcError:
        m = &msg::ResultPacketError;
        break;
    case StatusUnknownCommand:
        m = &msg::ResultUnknownCommand;
        break;
    case StatusFlashMemory:
        m = &msg::ResultFlashMemory;
        break;
    case StatusWriteFlash:
        m = &msg::ResultWriteFlash;
        break;
    case StatusDataVerify:
        m = &msg::ResultDataVerify;
        break;
    case StatusCheckSum:
        m = &msg::ResultCheckSum;
        break;
    case StatusChipUnmatched:
        m = &msg::ResultChipUnmatched;
        break;
    case StatusMakerUnmatched:
        m = &msg::ResultMakerUnmatched;
        break;
    case StatusCommandTimeOut:
        m = &msg::ResultCommandTimeOut;
        break;
    case StatusWaitTimeOut:
        m = &msg::ResultWaitTimeOut;
        break;
    case StatusCommandError:
        m = &msg::ResultCommandError;
        break;
    case StatusInterface:
        m = &msg::ResultInterface;
        break;
    default:
        return Fmt(msg::ResultOther(e), static_cast<int>(code));
    }
    return (*m)(e);
}

void ReportResult(LinkContext& ctx, const ProgrammerChannel& ch, uint8_t code) {
    const std::string text = ResultText(ctx.env.edition, code);
    ctx.env.Error(text);
    ctx.env.log.WriteInfoC(ch.Number, text);
}

namespace {

// The programmer's completion report on a chip: its line, the counts, and, for a chip of
// the programmer's own, the outcome.
void ReportCompletion(LinkContext& ctx, ProgrammerChannel& ch, uint8_t result) {
    Env& env = ctx.env;
    Gauge& g = ctx.GaugeOf(ch);
    const int n = ch.Number;
    std::string text = Fmt(env.T(msg::CompletionText), n);
    const bool ok = result == StatusAck;
    const bool ownChip = CountCompletion(ctx, ch, ok);
    if (ok) {
        text += env.T(n == 1 ? msg::CompletionOk1 : msg::CompletionOk2);
    } else {
        g.color = GaugeColor::Red;
        text += Fmt(env.T(msg::CompletionFailed), uint32_t{result});
    }
    env.log.WriteInfoC(n, text);
    g.progress = g.maximum;
    env.log.WriteInfoC(n, Fmt(env.T(msg::CompletionCounts), n, ch.OkCount, ch.NgCount));
    if (!ownChip) return;
    // The programmer's own chip has no job of the host's to end: its report is its
    // outcome.
    OperationOutcome o;
    o.channel = n;
    o.operation = Operation::AutoDetect;
    o.ok = ok;
    if (!ok) {
        o.code = result;
        o.cause = Cause::Status;
    }
    o.text = text;
    for (OutcomeListener* l : ctx.outcomes)
        l->OperationEnded(o);
}

// A progress phase on the gauge and, where it begins, in the log.
void ShowPhase(LinkContext& ctx, ProgrammerChannel& ch, const uint8_t* p) {
    const uint8_t phase = p[1];
    const uint16_t current = GetU16(p + 3);
    const uint16_t total = GetU16(p + 5);
    const auto value = static_cast<int32_t>(GetU32(p + 3));
    Env& env = ctx.env;
    Gauge& g = ctx.GaugeOf(ch);
    const int n = ch.Number;
    auto log = [&](const Message& m) { env.log.WriteInfoC(n, Fmt(env.T(m), n)); };

    switch (phase) {
    case PhaseInitial:
        SetGauge(g, 5, 100);
        g.color = GaugeColor::Blue;
        ch.PhaseTotal = value;
        log(msg::PhaseInitialText);
        break;
    case PhaseBlankCheck:
        SetGauge(g, 50, 100);
        log(msg::PhaseBlankText);
        break;
    case PhaseErase:
        SetGauge(g, 50, 100);
        log(msg::PhaseEraseText);
        break;
    case PhaseProgram:
        g.color = GaugeColor::Blue;
        SetGauge(g, current + 2, total);
        if (current == 0) log(msg::PhaseProgramText);
        break;
    case PhaseProgramBusy:
        g.color = GaugeColor::Blue;
        SetGauge(g, 50, 100);
        if (ch.PhaseDone == 0) log(msg::PhaseProgramText);
        break;
    case PhaseEepProgram:
        SetGauge(g, current + 2, total);
        if (current == 0) log(msg::PhaseEepProgramText);
        break;
    case PhaseVerify:
        SetGauge(g, 80, 100);
        log(msg::PhaseVerifyText);
        break;
    case PhaseVerifyCount:
        ch.PhaseDone = value;
        SetGauge(g, static_cast<int>(static_cast<uint32_t>(ch.PhaseDone) + 1u), ch.PhaseTotal);
        if (ch.PhaseDone == 0) log(msg::PhaseVerifyText);
        break;
    case PhaseEepVerify:
        SetGauge(g, 50, 100);
        log(msg::PhaseEepVerifyText);
        break;
    case PhaseConfigProgram:
        SetGauge(g, 50, 100);
        log(msg::PhaseConfigText);
        break;
    case PhaseComplete:
        ReportCompletion(ctx, ch, p[2]);
        break;
    default:
        break; // phases the host does not know are ignored
    }
}

} // namespace

void HandleInfoPacket(LinkContext& ctx, ProgrammerChannel& ch) {
    const uint8_t* p = ch.PacketBuffer.data();
    unsigned sum = 0;
    for (size_t i = 0; i < InfoPacketSize; ++i)
        sum += p[i];
    if ((sum & 0xFF) != 0) return;
    ShowPhase(ctx, ch, p);
}

} // namespace tqv
