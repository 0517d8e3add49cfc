#pragma once
// A Station on two in-process simulated programmers, connected by a real search, with
// a chip chosen from the catalogue and an image in the buffer: the starting point of the
// operation tests. Time passes only when a test says so (Tick, RunUntilIdle), so
// time-outs are counted in ticks, never slept.

#include "app/station.h"
#include "app/supervision.h"
#include "chips/chip_catalogue.h"
#include "data/data_reports.h"
#include "link/codec.h"
#include "sim/sim_port.h"
#include "support/catalogue_chooser.h"
#include "support/fakes.h"
#include "support/hand_scheduler.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tqv::test {

// One write the station made on a port, with the state its channel was in at that
// moment: a request must go out after its channel's state is set, never before.
struct SentWrite {
    std::vector<uint8_t> bytes;
    ChannelState state = StIdle;
    bool busy = false;
    int32_t timeoutTicks = 0;
};

// A framed request as the programmer receives it.
struct SentRequest {
    uint8_t code = 0;
    uint16_t argument = 0;
    uint8_t qualifier = 0;
    uint16_t payloadLength = 0;
    std::vector<uint8_t> packet; // decoded, header and check value included
    ChannelState state = StIdle; // of the channel when it was written
    bool busy = false;
    int32_t timeoutTicks = 0;
    uint8_t Payload(size_t i) const { return packet.at(PacketHeaderSize + i); }
};

// Sits between a channel and its simulated programmer and keeps every write.
class TapPort : public SerialPort {
public:
    explicit TapPort(sim::SimSerialPort& inner) : inner_(inner) {}
    const ProgrammerChannel* channel = nullptr;
    std::vector<SentWrite> writes;

    void SetListener(SerialListener* l) override { inner_.SetListener(l); }
    void Open(const std::string& name) override { inner_.Open(name); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    uint64_t BytesToWrite() const override { return inner_.BytesToWrite(); }
    uint64_t BytesHeldInHost() const override { return inner_.BytesHeldInHost(); }
    bool Write(const uint8_t* data, size_t length) override {
        SentWrite w{{data, data + length}, StIdle, false, 0};
        if (channel) {
            w.state = channel->StateCode;
            w.busy = channel->Busy;
            w.timeoutTicks = channel->TimeoutTicks;
        }
        writes.push_back(std::move(w));
        return inner_.Write(data, length);
    }

    // The framed requests among the writes from index from on (identification queries
    // and raw transfers left out).
    std::vector<SentRequest> Requests(size_t from = 0) const {
        std::vector<SentRequest> out;
        for (size_t i = from; i < writes.size(); ++i) {
            const SentWrite& w = writes[i];
            if (w.bytes.empty() || w.bytes[0] != 0xC0 || w.bytes.size() == StreamChunkSize) continue;
            std::vector<uint8_t> in = w.bytes;
            size_t inLength = in.size();
            std::vector<uint8_t> packet(in.size());
            size_t decoded = 0;
            if (DecodeFrame(in.data(), inLength, packet.data(), packet.size(), decoded) != DecodeOk) continue;
            if (decoded < PacketHeaderSize + PacketCrcSize) continue;
            packet.resize(decoded);
            SentRequest r;
            r.code = packet[0];
            r.argument = GetU16(&packet[1]);
            r.qualifier = packet[3];
            r.payloadLength = GetU16(&packet[6]);
            r.packet = std::move(packet);
            r.state = w.state;
            r.busy = w.busy;
            r.timeoutTicks = w.timeoutTicks;
            out.push_back(std::move(r));
        }
        return out;
    }
    // Writes of one raw 32 KiB chunk from index from on.
    size_t RawChunks(size_t from = 0) const {
        size_t n = 0;
        for (size_t i = from; i < writes.size(); ++i)
            n += writes[i].bytes.size() == StreamChunkSize ? 1 : 0;
        return n;
    }

private:
    sim::SimSerialPort& inner_;
};

struct OpsRig {
    explicit OpsRig(Edition e = Edition::English, sim::SimOptions o1 = {}, sim::SimOptions o2 = {})
        : sim1(std::move(o1)), sim2(std::move(o2)), station(e, seams) {
        ports.ports = {"sim0", "sim1"};
        seams.scheduler = &scheduler;
        station.chipChooser = &chooser;
        station.InitRunState();
        tap1.channel = &station.channel1;
        tap2.channel = &station.channel2;
    }

    // Both programmers found by the search, as the operator's "Connecting" does.
    void Connect() {
        station.panel.BitBtnFindCOM.Click();
        scheduler.Advance(100); // both queries out
        Pump();
        scheduler.RunAll();
    }
    void Choose(std::string_view caption) {
        chooser.answers.push_back(CatalogueRow(caption));
        station.panel.DevButton.Click();
    }
    // An image of the chip's working size (or of length bytes) as a load would leave it:
    // range, sums and the loaded flag.
    void LoadPattern(uint32_t length = 0, uint8_t seed = 1) {
        if (length == 0) length = station.chip.ChipSize;
        for (uint32_t i = 0; i < length; ++i)
            station.buffer[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
        station.load.RangeStart = 0;
        station.load.RangeEnd = length - 1;
        station.load.DataLoaded = true;
        DataRecords d = station.Data();
        ReportChipRange(d);
    }
    // Delivers everything the programmers have to say, answers to answers included.
    void Pump() {
        for (int guard = 0; guard < 100000; ++guard)
            if (port1.Pump() + port2.Pump() == 0) return;
    }
    // One 10 ms tick, for the programmers too; every 17th also runs the 170 ms pump, as
    // the two timers interleave.
    void Tick() {
        ++ticks;
        port1.Carry();
        port2.Carry();
        sim1.Elapse(10);
        sim2.Elapse(10);
        Timer1Timer(station);
        if (ticks % 17 == 0) Timer2Timer(station);
        Pump();
    }
    // Ticks until neither channel has anything running (or the limit is reached).
    int RunUntilIdle(int limit = 100000) {
        Pump();
        int n = 0;
        while (n < limit && Running()) {
            Tick();
            ++n;
        }
        return n;
    }
    bool Running() const {
        for (const ProgrammerChannel* ch : {&station.channel1, &station.channel2})
            if (ch->Busy || ch->Streaming) return true;
        return station.link.RawReadActive;
    }
    const std::vector<std::string>& Lines() const { return station.panel.InfoMemo.lines; }
    bool HasLine(std::string_view text) const {
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The log lines from line from on, each without its "> HH:mm:ss " time stamp.
    std::vector<std::string> Texts(size_t from = 0) const {
        std::vector<std::string> out;
        const std::string stamp = "> 14:03:27 "; // FixedClock's time
        for (size_t i = from; i < Lines().size(); ++i) {
            const std::string& l = Lines()[i];
            out.push_back(l.rfind(stamp, 0) == 0 ? l.substr(stamp.size()) : l);
        }
        return out;
    }
    size_t CountLines(std::string_view text) const {
        size_t n = 0;
        for (const std::string& l : Texts())
            n += l == text ? 1 : 0;
        return n;
    }
    ProgrammerChannel& Channel(int n) { return station.Channel(n); }
    Gauge& GaugeOf(int n) { return station.panel.GaugeOf(n); }
    TapPort& Tap(int n) { return n == 1 ? tap1 : tap2; }
    const TapPort& Tap(int n) const { return n == 1 ? tap1 : tap2; }
    sim::SimProgrammer& Sim(int n) { return n == 1 ? sim1 : sim2; }
    const std::string& StatusPanel(size_t i) const { return station.panel.StatusBar1.panels.at(i).text; }
    // Whether the simulated chip holds the image's bytes over [from, from + length).
    bool ChipHoldsImage(int n, uint32_t from, uint32_t length) {
        std::vector<uint8_t> chip(length);
        Sim(n).Chip().Read(from, chip.data(), length);
        return std::equal(chip.begin(), chip.end(), station.buffer.data() + from);
    }

    sim::SimProgrammer sim1, sim2;
    sim::SimSerialPort port1{sim1}, port2{sim2};
    TapPort tap1{port1}, tap2{port2};
    FixedClock clock;
    SeededRandom random;
    RecordingUi ui;
    ScriptedFileDialogs files;
    ScriptedDialogs dialogs;
    ListedPorts ports;
    HandScheduler scheduler;
    RowChooser chooser;
    Seams seams{ui, clock, random, files, dialogs, tap1, tap2, ports};
    Station station;
    long ticks = 0;
};

// A programmer whose every request of one operation fails with this status.
inline sim::Faults Failing(sim::Operation op, uint8_t code) {
    sim::Faults f;
    f.errorOp = op;
    f.errorCode = code;
    return f;
}

} // namespace tqv::test
