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
        ch.ProgressTotal = ctx.chip.SizeKiB;
        g.maximum = ticks;
    }
    g.progress = g.maximum / 100 + 1;
    g.color = GaugeColor::Blue;
}

void FinishOperation(LinkContext& ctx, ProgrammerChannel& ch, bool failed) {
    ch.Busy = false;
    ch.TickGauge = false;
    ch.StateCode = StIdle;
    Gauge& g = ctx.GaugeOf(ch);
    g.color = failed ? GaugeColor::Red : GaugeColor::Blue;
    g.progress = g.maximum;
    ctx.env.log.WriteInfoC(ch.Number, ctx.env.T(failed ? msg::OperationFailed : msg::OperationSuccess));
}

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

void ReportResult(LinkContext& ctx, ProgrammerChannel& ch, uint8_t code) {
    const std::string text = ResultText(ctx.env.edition, code);
    ctx.env.Error(text);
    ctx.env.log.WriteInfoC(ch.Number, text);
}

void HandleInfoPacket(LinkContext& ctx, ProgrammerChannel& ch) {
    const uint8_t* p = ch.PacketBuffer.data();
    unsigned sum = 0;
    for (size_t i = 0; i < InfoPacketSize; ++i)
        sum += p[i];
    if ((sum & 0xFF) != 0) return;

    const uint8_t phase = p[1];
    const uint8_t result = p[2];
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
    case PhaseComplete: {
        std::string text = Fmt(env.T(msg::CompletionText), n);
        LinkState& link = ctx.link;
        if (result == StatusAck) {
            ++ch.OkCount;
            ++link.OkTotal;
            SetStatusPanel(env.panel, OkTotalPanel, Fmt("%d", link.OkTotal));
            text += env.T(n == 1 ? msg::CompletionOk1 : msg::CompletionOk2);
        } else {
            ++ch.NgCount;
            ++link.NgTotal;
            g.color = GaugeColor::Red;
            text += Fmt(env.T(msg::CompletionFailed), uint32_t{result});
            SetStatusPanel(env.panel, NgTotalPanel, Fmt("%d", link.NgTotal));
        }
        env.log.WriteInfoC(n, text);
        g.progress = g.maximum;
        env.log.WriteInfoC(n, Fmt(env.T(msg::CompletionCounts), n, ch.OkCount, ch.NgCount));
        break;
    }
    default:
        break; // phases the host does not know are ignored
    }
}

} // namespace tqv
