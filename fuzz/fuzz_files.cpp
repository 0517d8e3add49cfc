// The file wrappers the program reads through, on real files of any content: the
// firmware image as start-up reads it and the project file as the load command reads it.
// Each must do with a file exactly what the checks do with the same bytes in memory (the
// same verdict, the same records, the same lines and messages), and a path that cannot
// be read must end in a clear error, never a fault.
#include "app/project.h"
#include "core/errors.h"
#include "data/firmware_image.h"
#include "data/project_file.h"
#include "fuzz/fuzz_rig.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tqv;

// Every message box, so that two loads can be compared by what the operator saw.
struct Boxes : fuzz::FuzzWorld {
    std::vector<std::string> shown;
    void MessageBox(BoxIcon, const std::string& text) override { shown.push_back(text); }
};

// One memory file for the run, refilled per input: a real descriptor the wrappers open
// by path like any file, without a disk write per input.
const std::string& InputPath(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("tqv-fuzz-file", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    for (size_t at = 0; at < size;) {
        const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        if (n <= 0) std::abort();
        at += static_cast<size_t>(n);
    }
    return path;
}

void Firmware(const std::string& path, const uint8_t* data, size_t size) {
    static auto fromFile = std::make_unique<FirmwareState>();
    static auto fromMemory = std::make_unique<FirmwareState>();
    *fromFile = FirmwareState{};
    *fromMemory = FirmwareState{};
    const bool valid = LoadFirmwareImage(path, *fromFile);
    if (valid != CheckFirmwareImage(data, size, *fromMemory)) std::abort();
    if (fromFile->FirmwareValid != fromMemory->FirmwareValid ||
        fromFile->VersionText() != fromMemory->VersionText() ||
        fromFile->FirmwareDataLength != fromMemory->FirmwareDataLength ||
        fromFile->FirmwareEndAddress != fromMemory->FirmwareEndAddress ||
        std::memcmp(fromFile->FirmwareImage.data(), fromMemory->FirmwareImage.data(), FirmwareImageSize) != 0)
        std::abort();
}

struct ProjectWorld {
    Boxes world;
    quiet::InertPort port1, port2;
    Seams seams{world, world, world, world, world, port1, port2, world};
    Station station{Edition::English, seams};
};

// What a project load left that the operator or the next command sees.
struct Outcome {
    std::vector<std::string> lines, boxes;
    std::string chipName;
    bool chipSelected = false, dataLoaded = false;
    uint32_t start = 0, end = 0, sum = 0, chipSize = 0;
    std::vector<uint8_t> head, tail; // the first and last bytes of the range
    bool operator==(const Outcome&) const = default;
};

// The report that follows a load walks and sums the chip's range, up to 130 MiB: a
// hundred ordinary inputs. It follows the loads of a few MiB at most, and one input in
// 256 of the others (both loads of an input alike).
Outcome LoadOnce(ProjectWorld& w, bool slowAllowed, const std::function<void(Station&)>& load) {
    Station& st = w.station;
    fuzz::ResetStation(st);
    st.panel.MCUNameEdit.text.clear();
    w.world.shown.clear();
    st.Guarded([&] {
        load(st);
        constexpr uint32_t Cheap = 4u << 20;
        const bool cheap = st.load.RangeStart <= st.load.RangeEnd &&
                           st.load.RangeEnd - st.load.RangeStart < Cheap && st.chip.ChipCapacity <= Cheap;
        if (cheap || slowAllowed) ReportProjectLoad(st);
    });
    Outcome o;
    o.lines = st.panel.InfoMemo.lines;
    o.boxes = w.world.shown;
    o.chipName = st.panel.MCUNameEdit.text;
    o.chipSelected = st.load.ChipSelected;
    o.dataLoaded = st.load.DataLoaded;
    o.start = st.load.RangeStart;
    o.end = st.load.RangeEnd;
    o.sum = st.load.FileAccSum;
    o.chipSize = st.chip.ChipSize;
    if (o.start <= o.end && o.end < DataBufferSize) {
        const uint32_t n = std::min<uint32_t>(o.end - o.start + 1, 4096);
        o.head.assign(st.buffer.data() + o.start, st.buffer.data() + o.start + n);
        o.tail.assign(st.buffer.data() + o.end + 1 - n, st.buffer.data() + o.end + 1);
    }
    return o;
}

// Two stations, one loading from the file and one from memory: the panel keeps what a
// load set (a radio group's handler runs only on a change), so the two must see the same
// inputs in the same order to be compared.
void Project(const std::string& path, const uint8_t* data, size_t size) {
    static ProjectWorld* fileWorld = new ProjectWorld;
    static ProjectWorld* memoryWorld = new ProjectWorld;
    const bool slowAllowed = fuzz::Rare(data, size);
    const Outcome fromFile =
        LoadOnce(*fileWorld, slowAllowed, [&](Station& st) { LoadProjectFile(st, path); });
    const Outcome fromMemory = LoadOnce(*memoryWorld, slowAllowed, [&](Station& st) {
        ProjectMemorySource source(data, size);
        ProjectReader in(source, path, st.edition);
        LoadProject(st, in);
    });
    if (!(fromFile == fromMemory)) {
        for (const Outcome* o : {&fromFile, &fromMemory}) {
            std::fprintf(stderr, "%s: range %X..%X sum %X chip %X selected %d loaded %d\n",
                         o == &fromFile ? "file" : "memory", o->start, o->end, o->sum, o->chipSize,
                         o->chipSelected, o->dataLoaded);
            for (const std::string& line : o->lines)
                std::fprintf(stderr, "  line: %s\n", line.c_str());
            for (const std::string& box : o->boxes)
                std::fprintf(stderr, "  box: %s\n", box.c_str());
        }
        std::abort();
    }
}

// A path that is not a readable file: each wrapper ends with its error.
void Unreadable(bool directory) {
    const std::string path = directory ? fuzz::ScratchDir() : fuzz::ScratchDir() + "/missing";
    FirmwareState firmware;
    bool threw = false;
    try {
        LoadFirmwareImage(path, firmware);
    } catch (const FileError&) {
        threw = true;
    }
    if (!threw || firmware.FirmwareValid) std::abort();
    threw = false;
    try {
        ProjectFileSource source(path);
        ProjectReader in(source, path, Edition::English);
        (void)in.U8();
    } catch (const FileError&) {
        threw = true;
    }
    if (!threw) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Byte 0: which wrapper (bit 0), or a path that cannot be read (bits 1-2 both set).
    const uint8_t how = data[0];
    if ((how & 6) == 6) {
        Unreadable(how & 8);
        return 0;
    }
    const std::string& path = InputPath(data + 1, size - 1);
    if (how & 1)
        Project(path, data + 1, size - 1);
    else
        Firmware(path, data + 1, size - 1);
    return 0;
}
