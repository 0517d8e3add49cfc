// Writes the seeds of real size that only the program's own writers make well: firmware
// images, projects holding 64 KiB, read blocks of both layouts and a streamed read for
// the response handling, and what the host sends a programmer in a streamed download
// and a firmware upgrade. Run from the source tree after a change of a target's input
// layout: build-fuzz/fuzz/make_large_seeds fuzz/corpus
#include "app/project.h"
#include "app/startup.h"
#include "app/supervision.h"
#include "data/checksum.h"
#include "data/firmware_image.h"
#include "fuzz/fuzz_rig.h"
#include "link/codec.h"
#include "sim/firmware_maker.h"
#include "sim/sim_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tqv;
using Bytes = std::vector<uint8_t>;

std::string corpus;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(corpus + "/" + target);
    std::ofstream(corpus + "/" + target + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Cat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Image bytes that never hold 0x5A, which the simulator's target reads as a link reset.
uint8_t Pattern(size_t i) {
    return static_cast<uint8_t>((i * 7 + (i >> 9)) & 0x3F);
}

// Records what the host writes while passing it on to the simulated programmer.
struct Recorder : sim::SimSerialPort {
    using SimSerialPort::SimSerialPort;
    Bytes written;
    bool Write(const uint8_t* data, size_t length) override {
        written.insert(written.end(), data, data + length);
        return SimSerialPort::Write(data, length);
    }
};

struct Rig {
    explicit Rig(sim::SimOptions o = {}) : programmer(std::move(o)) {
        world.portNames = {"sim0"};
        station.chipChooser = &world;
        fuzz::ResetStation(station);
        station.panel.BitBtnFindCOM.Click();
        Pump();
    }
    void Pump() {
        for (int guard = 0; guard < 4000 && port1.Pump() > 0; ++guard) {
        }
    }
    void Run(size_t until, int ticks) {
        for (int t = 0; t < ticks && port1.written.size() < until; ++t) {
            Timer1Timer(station);
            if (t % 17 == 0) Timer2Timer(station);
            programmer.Elapse(10);
            Pump();
        }
    }
    void Load(uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i)
            station.buffer[i] = Pattern(i);
        station.load.DataLoaded = true;
        station.load.RangeStart = 0;
        station.load.RangeEnd = bytes - 1;
    }
    fuzz::FuzzWorld world;
    sim::SimProgrammer programmer;
    Recorder port1{programmer};
    quiet::InertPort port2;
    Seams seams{world, world, world, world, world, port1, port2, world};
    Station station{Edition::English, seams};
};

void FirmwareSeeds() {
    for (const auto& [name, image] : {std::pair{"real_V3.20", sim::MakeFirmwareImage("V3.20")},
                                      std::pair{"real_V9.99_end", sim::MakeFirmwareImage("V9.99", 0xFC00)}}) {
        Put("fuzz_firmware", name, image);
        Put("fuzz_files", std::string("firmware_") + name, Cat({0}, image));
    }
}

// The first selector whose row is a plain flash of the given size.
int FlashOfSize(uint32_t size) {
    for (int k = 0; k < 224; ++k) {
        const ChipRow& r = ChipCatalogue()[static_cast<size_t>(fuzz::RowOf(static_cast<uint8_t>(k)))];
        if (ClassOf(r.FamilyCode) == ChipClass::SpiFlash && r.ChipSize == size) return k;
    }
    std::fprintf(stderr, "no flash of %u bytes among the cheap rows\n", size);
    std::exit(1);
}

void ProjectSeeds() {
    // A 64 KiB flash with all of it loaded, and the paged flash with 64 KiB of its data;
    // a 256 KiB flash with 160 KiB, more than the reader's buffer holds twice, so that
    // the data go past the buffer in one bulk read.
    for (const auto& [name, row, bytes] :
         {std::tuple{"spi64k_full", 8, 0x10000u}, std::tuple{"paged_64k", 97, 0x10000u},
          std::tuple{"spi_4k", 0, 0x1000u}, std::tuple{"spi256k_160k", FlashOfSize(0x40000), 0x28000u}}) {
        Rig rig;
        fuzz::ChooseChip(rig.station, rig.world, fuzz::RowOf(static_cast<uint8_t>(row)));
        rig.Load(bytes);
        const std::string path = fuzz::ScratchDir() + "/seed.BNP";
        SaveProjectFile(rig.station, path);
        std::ifstream in(path, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Put("fuzz_project", name, file);
        Put("fuzz_files", std::string("project_") + name, Cat({1}, file));
    }
}

// fuzz_responses: a response message with a two-byte length (type 0x47 | channel).
Bytes Response(uint8_t status, const Bytes& payload) {
    const size_t n = payload.size() + 1;
    return Cat({0x47, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), status}, payload);
}

void ResponseSeeds() {
    // Byte 0 chip, 1-2 the channels' states (ReadBlock, busy; channel 2 idle), 3 the read
    // flags, 4 no settings, 5 an image byte.
    for (const auto& [name, row, block] : {std::tuple{"read_blocks_spi64k", 8, size_t{4096}},
                                           std::tuple{"read_blocks_paged", 97, size_t{4224}}}) {
        Bytes input = {static_cast<uint8_t>(row), 0x10, 13, 4, 0, 0};
        Bytes data(block);
        for (int k = 0; k < 16 && input.size() + block + 4 < 70000; ++k) {
            for (size_t i = 0; i < block; ++i)
                data[i] = Pattern(i + k * block);
            input = Cat(input, Response(0, data));
        }
        Put("fuzz_responses", name, input);
    }
    // A streamed read of the 64 KiB flash: its acknowledgement, then the chip's bytes raw.
    Bytes input = {8, 0x10 | 9, 13, 1 | 8, 0, 0};
    input = Cat(input, Response(0, Bytes(8)));
    Bytes raw(0xFFFF);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = Pattern(i);
    input = Cat(input, Cat({0x27, 0xFF, 0xFF}, raw));
    Put("fuzz_responses", "stream_read_64k", input);
}

// fuzz_sim: faults, piece size, then what the host wrote.
void SimSeeds() {
    {
        Rig rig;
        fuzz::ChooseChip(rig.station, rig.world, fuzz::RowOf(224)); // the largest flash: streamed
        rig.Load(0x30000);
        rig.station.panel.SpdBtnDownLoad.Click();
        rig.Pump();
        rig.Run(69000, 3000);
        Bytes w = rig.port1.written;
        w.resize(std::min<size_t>(w.size(), 69990));
        Put("fuzz_sim", "stream_download", Cat({0, 96}, w));
        std::printf("stream download: %zu bytes\n", w.size());
    }
    {
        Rig rig;
        // The upgrade sends the image that start-up found in the start directory.
        const Bytes image = sim::MakeFirmwareImage("V3.20");
        rig.station.StartDir = fuzz::ScratchDir();
        std::ofstream(rig.station.StartDir + "/" + FirmwareImageName, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        CheckFirmwareImage(image.data(), image.size(), rig.station.firmware);
        rig.station.panel.DoFirmwareUpgrade1.Click();
        rig.Pump();
        rig.Run(69000, 3000);
        Bytes w = rig.port1.written;
        w.resize(std::min<size_t>(w.size(), 69990));
        Put("fuzz_sim", "firmware_upgrade", Cat({1, 96}, w));
        std::printf("firmware upgrade: %zu bytes\n", w.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    FirmwareSeeds();
    ProjectSeeds();
    ResponseSeeds();
    SimSeeds();
    return 0;
}
