#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

The data files come from the tools that make them in the field (objcopy, srec_cat) over
known binaries; the record types those tools do not write (segment addresses, 16-bit
start records, S4/S6) are built here with correct checksums. The link seeds are frames
as a programmer sends them: responses to every awaited state, progress packets,
escape-heavy frames and streamed-read data. Run again after a change of a target's
input layout; scripts/fuzz.sh adds what fuzzing finds beside these.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(ROOT, "corpus")

# Chip selectors (fuzz::RowOf turns them into catalogue rows): SPI flash of 256 KiB and
# 64 KiB, a 128 MiB flash (streamed transfers), the paged DataFlash, one EEPROM of each
# family.
ROW_SPI, ROW_SPI64K, ROW_LARGE, ROW_PAGED = 0, 8, 224, 97
ROW_EEPROMS = [49, 69, 82, 65]

# Panel buttons in the order the panel lists them (fuzz_station presses them by index).
BTN = {name: i for i, name in enumerate(
    "LoadDataFile1 SaveBufferToFile1 ConfigLogFile1 SaveInfotoFile1 ViewDataBuffer1 Exit1 "
    "DownloadToProgrammer1 ReadTargetChipMemory1 BlankCheck1 EraseChip1 Programming1 "
    "Verification1 AutoProgramming1 AddressWrite1 ReadChipIDandStatus1 DoFirmwareUpgrade1 "
    "LoadFromBrenikProject SaveToBrenikProject About1 ClearInformation1 CopyInformation1 "
    "SaveInformationtoFile1 SpdBtnExit SpdBtnOpen SpdBtnSave SpdBtnDownLoad SpeedButtonRD "
    "SpdBtnAutoP SpdBtnBlkChk SpdBtnErase SpdBtnProg SpdBtnVerify DevButton BitBtnFixSN Button1 "
    "BitBtnFresh BitBtnFindCOM".split())}

# Awaited states in the order of fuzz_responses' table.
STATES = ["ReadBlock", "Config", "BlockDownload", "StreamDownload", "BlankCheck", "Erase", "ProgramBlock",
          "StreamProgram", "Verify", "StreamRead", "WriteAddress", "ReadId", "Firmware", "Idle"]


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def tool(cwd, *args):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---- data files -------------------------------------------------------------------------

def ihex_record(rtype, address, payload):
    body = bytes([len(payload), address >> 8 & 255, address & 255, rtype]) + payload
    return ":" + (body + bytes([-sum(body) & 255])).hex().upper()


def srec(rtype, address, payload, addr_len):
    body = bytes([addr_len + len(payload) + 1]) + address.to_bytes(addr_len, "big") + payload
    return "S%d" % rtype + (body + bytes([~sum(body) & 255])).hex().upper()


def data_files(tmp):
    rnd = random.Random(3)
    # Relative names: objcopy writes the input's name into the S0 record.
    p256, p1k = "p256.bin", "p1k.bin"
    with open(os.path.join(tmp, p256), "wb") as f:
        f.write(bytes((i * 7 + (i >> 5)) & 255 for i in range(256)))
    with open(os.path.join(tmp, p1k), "wb") as f:
        f.write(bytes(rnd.randrange(256) for _ in range(1024)))
    out = {}

    def run(name, *args):
        tool(tmp, *[a.replace("OUT", name) for a in args])
        with open(os.path.join(tmp, name), "rb") as f:
            out[name] = f.read()

    run("objcopy.hex", "objcopy", "-I", "binary", "-O", "ihex", p256, "OUT")
    run("objcopy_linear.hex", "objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x1FF80", p1k, "OUT")
    run("srec_cat_start.hex", "srec_cat", p1k, "-binary", "-offset", "0x1FF80", "-o", "OUT", "-Intel",
        "-execution-start-address=0x12345")
    run("objcopy.s19", "objcopy", "-I", "binary", "-O", "srec", "--srec-forceS3", p256, "OUT")
    run("srec_cat_s1.s19", "srec_cat", p256, "-binary", "-offset", "0x100", "-o", "OUT", "-Motorola",
        "-address-length=2", "-header", "HDR", "-execution-start-address=0x100", "-enable=data-count")
    run("srec_cat_s2.s28", "srec_cat", p1k, "-binary", "-offset", "0x123400", "-o", "OUT", "-Motorola",
        "-address-length=3", "-execution-start-address=0x123400")
    run("objcopy_s3.s37", "objcopy", "-I", "binary", "-O", "srec", "--change-addresses", "0x1000000", p256, "OUT")
    run("srec_cat.txt", "srec_cat", p256, "-binary", "-offset", "0x4400", "-o", "OUT", "-TI_TeXT")
    run("srec_cat_two.txt", "srec_cat", p256, "-binary", "-offset", "0x10", p256, "-binary", "-offset",
        "0xF000", "-o", "OUT", "-TI_TeXT")

    # What the tools do not write: segment (02) and 16-bit start (03) records, a record
    # type the format lacks, a bad checksum, an address field where it must be 0.
    out["segment_and_start.hex"] = "\r\n".join([
        ihex_record(2, 0, b"\x10\x00"), ihex_record(0, 0xFFF8, bytes(range(16))),
        ihex_record(3, 0, b"\x12\x34\x56\x78"), ihex_record(4, 0, b"\x00\x02"),
        ihex_record(0, 0x10, b"\xAA\xBB"), ihex_record(5, 0, b"\x00\x01\x02\x03"),
        ihex_record(1, 0, b"")]) + "\r\n"
    out["odd_records.hex"] = "\n".join([
        ihex_record(0, 0, b"\x01\x02"), ihex_record(6, 0, b"\x00"), ihex_record(0, 2, b"\x03")]) + "\n"
    out["address_field.hex"] = ihex_record(4, 0x12, b"\x00\x01") + "\r" + ihex_record(0, 0, b"\x55") + "\r"
    out["bad_checksum.hex"] = ihex_record(0, 0, b"\x01\x02\x03")[:-2] + "00\n:00000001FF\n"
    out["top_of_buffer.hex"] = "\n".join([
        ihex_record(4, 0, b"\x08\x20"), ihex_record(0, 0xFFF0, bytes(16)), ihex_record(0, 0, bytes(16))]) + "\n"
    out["s4_s6.s19"] = "\n".join([
        srec(0, 0, b"hdr", 2), srec(1, 0x10, b"\x01\x02", 2), srec(6, 0, b"", 3), srec(4, 0, b"\x01", 2),
        srec(1, 0x20, b"\x03", 2)]) + "\n"
    out["past_buffer.s37"] = "\r\n".join([
        srec(3, 0x081FFFF0, bytes(range(32)), 4), srec(3, 0x08200000, b"\x01", 4), srec(7, 0, b"", 4)]) + "\r\n"
    out["crlf_mixed.txt"] = "@0010\r\n01 02 03\r00 FF\n@FFFF\n11 22 33\r\n@8200000\n44 4\nq\n"
    out["no_address.txt"] = "  12 34 56 78\n\n   \n@\nab cd ef\nq"
    for name, text in out.items():
        out[name] = text if isinstance(text, bytes) else text.encode()
    return out


def reader_seeds(files):
    for name, text in files.items():
        ext = os.path.splitext(name)[1]
        target = {".hex": "fuzz_ihex", ".txt": "fuzz_titxt"}.get(ext, "fuzz_srec")
        put(target, name, text)


def load_seeds(files):
    kinds = {".bin": 0, ".hex": 1, ".txt": 2}
    for name, text in files.items():
        ext = os.path.splitext(name)[1]
        kind = kinds.get(ext, 3)
        for row, tag in [(ROW_SPI, "spi"), (ROW_EEPROMS[0], "eeprom"), (ROW_PAGED, "paged")]:
            put("fuzz_load", "%s_%s" % (tag, name), bytes([kind, row, 0x35]) + text)
        # Behind filler that puts the 1 MiB read boundary 0, 1, 9 and 31 bytes into it.
        for into in (0, 1, 9, 31):
            put("fuzz_load", "cut%d_%s" % (into, name), bytes([kind | 4 | into << 3, ROW_SPI64K, 0x11]) + text)
    rnd = random.Random(5)
    for row, tag in [(ROW_SPI64K, "spi64k"), (ROW_EEPROMS[1], "eeprom_b0"), (ROW_EEPROMS[3], "eeprom_d0"),
                     (ROW_PAGED, "paged")]:
        put("fuzz_load", "bin_%s" % tag, bytes([0, row, 0x2A]) + bytes(rnd.randrange(256) for _ in range(600)))
    put("fuzz_load", "bin_empty", bytes([0, ROW_SPI, 0]))
    put("fuzz_load", "bin_missing", bytes([4 | 8, ROW_SPI, 0]))
    put("fuzz_load", "bin_unreadable", bytes([4, ROW_SPI64K, 0]))
    put("fuzz_load", "bin_all_ff", bytes([0, ROW_SPI, 0x3F]) + b"\xFF" * 300)


def report_seeds():
    def header(row, flags, modes, start, end, read, file_size):
        return bytes([row, flags]) + bytes(modes) + struct.pack("<IIII", start, end, read, file_size)

    def records(*recs):
        return b"".join(struct.pack("<I", a) + bytes([len(d)]) + d for a, d in recs)

    data = records((0, bytes(range(64))), (0x0FF0, b"\x00" * 32), (0x1FFF, b"\x12"))
    for mode in range(4):
        for row, tag in [(ROW_SPI, "spi"), (ROW_PAGED, "paged"), (ROW_EEPROMS[0], "eeprom"),
                         (ROW_EEPROMS[3], "sensor")]:
            put("fuzz_reports", "mode%d_%s" % (mode, tag),
                header(row, mode << 3 | 2, [1, 1, 1], 0, 0x3FFF, 0x800, 0x400) + data)
    # Edge ranges (a mode of 16 * k + 7 picks edge number raw % 11, then -1, 0, +1 for k % 3):
    # empty (end one below a start of 0), reversed, past the buffer, a read size of 0.
    put("fuzz_reports", "empty_range", header(ROW_SPI, 1 << 3, [23, 23, 1], 0, 10, 0, 0))
    put("fuzz_reports", "reversed_range", header(ROW_SPI, 3 << 3, [1, 23, 1], 0x2000, 3, 0x10, 0) + data)
    put("fuzz_reports", "past_buffer", header(ROW_EEPROMS[1], 2 << 3, [1, 23, 39], 0, 8, 7, 0))
    put("fuzz_reports", "whole_buffer_read", header(ROW_EEPROMS[1], 2 << 3, [1, 1, 23], 0, 0x7F, 8, 0))
    put("fuzz_reports", "cpes_flash", header(ROW_SPI, 1 << 3 | 1 | 0x20, [1, 1, 1], 0x10, 0x3FFFF, 1, 0) + data)
    put("fuzz_reports", "read_zero", header(ROW_EEPROMS[2], 2 << 3 | 4, [1, 1, 0], 0, 0x7F, 0, 0))


# ---- requests ---------------------------------------------------------------------------

def request_seeds():
    ops = b"".join(bytes([op | ch]) + struct.pack("<I", arg) for ch in (0, 0x80)
                   for op, arg in [(0, 0x40), (1, 0x31), (3, 5), (4, 0x90), (5, 0x0335), (6, 3), (7, 0x25),
                                   (10, 0), (11, 0)])
    for row, tag in [(ROW_SPI, "spi"), (ROW_LARGE, "large"), (ROW_PAGED, "paged")] + \
            [(r, "eeprom%d" % i) for i, r in enumerate(ROW_EEPROMS)]:
        put("fuzz_requests", "all_%s" % tag, bytes([row, 0]) + ops)
    # Settings: serial numbers on with number texts good and bad, counts, checks.
    pairs = bytes([61, 1, 63, 3, 65, 2, 67, 4, 72, 1, 73, 200, 69, 1, 55, 1, 50, 1, 51, 1, 53, 0, 48, 2])
    put("fuzz_requests", "settings_sn", bytes([ROW_SPI, 12]) + pairs + ops)
    put("fuzz_requests", "settings_bad_number", bytes([ROW_EEPROMS[0], 2, 61, 1, 63, 10]) + ops)
    # Streamed blocks and chunks, far positions, write at address of 0, 1 and many bytes.
    far = b"".join(bytes([op]) + struct.pack("<I", arg) for op, arg in
                   [(2, 0), (8, 0), (8, 0x20000), (8, 0xFFFFFFFF), (6, 0xFFFFFFFF), (3, 0x7FFFFFFF)])
    put("fuzz_requests", "far_positions", bytes([ROW_LARGE, 0]) + far)
    wa = b"".join(bytes([9]) + struct.pack("<I", n << 16 | 0x1234) + b"\x5A" * n for n in (0, 1, 40))
    put("fuzz_requests", "write_address", bytes([ROW_EEPROMS[0], 0]) + wa)
    put("fuzz_requests", "settings_between", bytes([ROW_SPI, 0]) + bytes([12]) + struct.pack("<I", 3) +
        bytes([61, 1, 63, 1, 65, 7]) + ops[:10])


# ---- frames and the receive path -------------------------------------------------------------

def slip(packet):
    out = bytearray([0xC0])
    for b in packet:
        if b == 0xC0:
            out += b"\xDB\xDC"
        elif b == 0xDB:
            out += b"\xDB\xDD"
        else:
            out.append(b)
    out.append(0xC0)
    return bytes(out)


def ident(text, header=b"\xA3\xA5\x35"):
    p = bytearray(header + bytes([len(text) - 1]))
    p += b"\x11" * (24 - len(p))
    return bytes(p) + text.encode()


def frame_seeds():
    escapes = bytes([0xC0, 0xDB] * 40) + bytes(range(256))
    put("fuzz_frame", "escape_heavy", b"\x01" + slip(escapes) + slip(b"\xDB" * 33))
    put("fuzz_frame", "escape_short_capacity", b"\x10" + slip(b"\xC0" * 20) + slip(b"\xDB\xC0" * 9))
    for n in (15, 16, 17, 31, 32, 33, 63, 64, 65):
        body = bytes((i * 37) & 255 for i in range(n))
        put("fuzz_codec_paths", "plain_%d" % n, b"\x00\x00" + slip(body) + body)
        put("fuzz_codec_paths", "escapes_%d" % n, b"\x00\x05" + slip(bytes([0xC0, 0xDB][i % 2] for i in range(n))))
    put("fuzz_codec_paths", "bad_escape_in_block", b"\x00\x00" + b"\xC0" + b"a" * 20 + b"\xDB\x01" + b"b" * 20 + b"\xC0")
    put("fuzz_codec_paths", "short_capacities", b"\x21\x30" + slip(bytes(range(200))) + b"\xC0\xC0\xC0")
    put("fuzz_codec_paths", "incomplete", b"\x00\x00\xC0" + bytes(range(1, 100)))
    put("fuzz_codec_paths", "all_escapes_4k", b"\x00\x00" + bytes([0xDB, 0xDC]) * 2048)


def receive_seeds():
    def step(kind, data=b"", channel=0, query=False, long=False, repeat=0):
        long = long or len(data) > 256
        s = kind | repeat << 2 | (0x20 if channel else 0) | (0x40 if query else 0) | (0x80 if long else 0)
        if long:
            n = max(1, (len(data) + 15) // 16)
            data = data.ljust(n * 16, b"\x00")
            return bytes([s, n - 1]) + data
        return bytes([s, max(0, len(data) - 1)]) + (data or b"\x00")

    reply = slip(ident("TolvanQV-Zeza V3.10"))
    other = slip(ident("nothing"))
    put("fuzz_receive", "query_then_reply", b"\x00" + step(0, reply, query=True) + step(0, reply, channel=1, query=True))
    put("fuzz_receive", "reply_without_query", b"\x00" + step(0, reply) + step(0, other))
    put("fuzz_receive", "flood_after_query", b"\x00" + step(0, other * 8, query=True) + step(0, other * 8))
    # Frames on connected channels whose handler opens a box (an odd first byte) while
    # more chunks of the same port arrive, once and many times over.
    boxed = slip(b"\x11" + bytes(12))
    put("fuzz_receive", "box_queue", b"\x03" + step(1, slip(b"\x22" + bytes(11))) + step(1, b"\xC0\x01\x02") +
        step(0, boxed))
    put("fuzz_receive", "box_queue_overflow", b"\x03" + step(1, b"\x55" * 240, repeat=7) + step(1, boxed, repeat=7) +
        step(0, boxed))
    put("fuzz_receive", "hangup_and_error", b"\x03" + step(0, boxed[:5]) + step(2) + step(3, channel=1) +
        step(2, channel=1) + step(0, boxed[5:]))
    put("fuzz_receive", "raw_read_boxed", b"\x05" + step(0, slip(b"\x21" + bytes(11)) + bytes(range(200))) +
        step(0, bytes(1000), long=True))
    # What handlers do to the receive path, by the packet's first nibble: a streamed read
    # starts behind its acknowledgement in the same chunk, a channel starts afresh, a
    # handler ends with an error; then a chunk larger than the receive buffer.
    put("fuzz_receive", "raw_read_starts_mid_chunk", b"\x01" + step(0, slip(b"\x02" + bytes(11)) + bytes(range(100))))
    put("fuzz_receive", "handler_starts_afresh", b"\x03" + step(0, slip(b"\x03" + bytes(11)) + slip(b"\x10" + bytes(11))))
    put("fuzz_receive", "handler_error", b"\x03" + step(0, slip(b"\x04" + bytes(11)) + slip(b"\x14" + bytes(11)),
                                                         channel=1))
    put("fuzz_receive", "chunk_over_rx_buffer", b"\x01" + step(0, b"\x55" * 4000 + slip(b"\x10" + bytes(11)), repeat=1))
    put("fuzz_receive", "raw_read_at_end", b"\x0D" + step(0, bytes(range(256)) * 2, long=True))


def response_seeds():
    def msg(kind, body=b"", channel=0, spoil=False):
        t = kind << 4 | (0x80 if channel else 0) | (8 if spoil else 0)
        if len(body) > 255:
            t |= 0x40 | (len(body) >> 8)
        return bytes([t, len(body) & 255]) + body

    def resp(status, extra=b"", command=0x11, channel=0):
        return msg(0, bytes([command, status]) + extra, channel)

    def info(phase, a=0, b=0):
        return msg(1, bytes([phase, a, b, 0, 0, 0]))

    ticks = msg(3, b"\x00" * 40)
    for i, state in enumerate(STATES):
        for row, tag in [(ROW_SPI, "spi"), (ROW_EEPROMS[0], "eeprom"), (ROW_LARGE, "large")]:
            head = bytes([row, i | 0x30, i | 0x10, 0, 0, 0])
            put("fuzz_responses", "%s_%s_ok" % (state, tag), head + resp(0) + resp(0) + resp(6) + ticks + resp(0))
        head = bytes([ROW_SPI, i | 0x10, i | 0x10, 0, 0, 0])
        put("fuzz_responses", "%s_errors" % state, head + resp(0x60) + msg(0, b"\x11\x00", spoil=True) +
            resp(0x15, channel=1) + ticks)
        put("fuzz_responses", "%s_progress" % state,
            head + info(0x10) + info(0x30, 1) + info(0x40, 3, 9) + info(0x70) + info(0xF0, 0) + info(0xF0, 1) +
            msg(1, bytes([0x40, 1]), spoil=True) + resp(0))
    # Answers with data: read blocks, ID and status, download sums.
    block = bytes(range(256)) * 16
    put("fuzz_responses", "ReadBlock_data", bytes([ROW_EEPROMS[1], 0x10, 0x0D, 0, 0, 0]) +
        msg(0, b"\x11" + block[:4000]) + msg(0, b"\x11" + block[:4000]))
    put("fuzz_responses", "ReadId_data", bytes([ROW_SPI, 11 | 0x10, 11, 0, 0, 0]) +
        msg(0, b"\x11" + bytes([0xEF, 0x40, 0x18, 0x02, 0x00, 0x11, 0x22, 0x33])))
    put("fuzz_responses", "StreamDownload_sum", bytes([ROW_LARGE, 3 | 0xD0, 13, 2, 0, 0]) +
        msg(0, b"\x11\x00\x00\x00\x00") + msg(0, b"\x11\x00\xFF\xFF\x7F\x00") + ticks)
    # Streamed reads: the acknowledgement, then raw chip data in chunks of any size, and
    # the acknowledgement and the first data in one read.
    raw = bytes((i * 13) & 255 for i in range(2048))
    put("fuzz_responses", "StreamRead_raw", bytes([ROW_SPI64K, 9 | 0x10, 13, 0, 0, 0]) + resp(0) +
        msg(2, raw[:700]) + msg(2, raw) + ticks + msg(2, raw))
    put("fuzz_responses", "raw_mode_active", bytes([ROW_SPI64K, 9 | 0x10, 13, 1, 0, 0]) + msg(2, raw) +
        msg(2, raw, channel=1) + msg(3, b"\x00" * 63))
    put("fuzz_responses", "raw_mode_full_chip", bytes([ROW_EEPROMS[0], 9 | 0x10, 13, 9, 0, 0]) + msg(2, raw[:100]))
    put("fuzz_responses", "timeouts", bytes([ROW_SPI, 6 | 0x10, 7 | 0x10, 0, 0, 0]) + msg(3, b"\x00" * 63) * 12)
    put("fuzz_responses", "settings_sn", bytes([ROW_SPI, 6 | 0x30, 13, 0, 3, 0]) + bytes([61, 1, 63, 1, 65, 1]) +
        resp(0) * 4 + info(0xF0, 0) + resp(0))


# ---- the host and the simulators ------------------------------------------------------------

def station_seeds():
    def press(name, pick=0, control=0, value=0, row=0):
        return bytes([BTN[name] << 2, row]) + bytes([control, value, pick])

    idle = bytes([3, 0])
    tick = bytes([2, 200])
    connect = press("BitBtnFindCOM") + tick

    def seed(name, faults, row, steps):
        put("fuzz_station", name, bytes(faults) + bytes([row]) + steps)

    ops = ["SpdBtnErase", "SpdBtnBlkChk", "SpdBtnProg", "SpdBtnVerify", "SpdBtnAutoP", "SpdBtnDownLoad",
           "ReadChipIDandStatus1"]
    for row, tag in [(ROW_SPI64K, "spi"), (ROW_EEPROMS[0], "eeprom"), (ROW_PAGED, "paged")]:
        load = press("SpdBtnOpen") + idle
        seed("ops_%s" % tag, [0, 0, 0, 0], row, load + b"".join(press(op) + idle + idle for op in ops))
        seed("read_%s" % tag, [0, 0, 0, 0], row, press("SpeedButtonRD", pick=0) + idle + press("SpeedButtonRD", pick=1) +
             idle + press("Button1"))
        seed("address_write_%s" % tag, [0, 0, 0, 0], row, press("AddressWrite1", pick=0) + idle +
             press("AddressWrite1", pick=1) + idle)
    seed("large_streamed", [0, 0, 0, 0], ROW_LARGE, press("SpdBtnOpen") + press("SpdBtnDownLoad") + tick * 4 +
         press("SpdBtnProg") + tick * 4)
    for i, (f, g) in enumerate([(2, 0), (4, 0), (8, 1), (16, 2), (32, 2), (32, 4), (64, 3), (0x81, 0), (0x80, 0)]):
        seed("faults_%d" % i, [f, g, f, g + 1], ROW_SPI64K, press("SpdBtnOpen") + b"".join(press(op) + idle for op in ops))
    seed("settings_and_refresh", [0, 0, 0, 0], ROW_SPI, bytes([1 | 3 << 2, 0, 61, 1, 63, 2, 65, 1, 48, 1]) +
         press("SpdBtnOpen") + press("SpdBtnProg") + idle + press("BitBtnFresh") + connect + press("SpdBtnVerify") +
         idle + press("DevButton", row=ROW_EEPROMS[2]) + press("ClearInformation1") + press("CopyInformation1"))
    seed("fixed_sn", [0, 0, 0, 0], ROW_SPI, press("BitBtnFixSN", pick=0) + press("BitBtnFixSN", pick=1) +
         press("ViewDataBuffer1"))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        files = data_files(tmp)
    reader_seeds(files)
    load_seeds(files)
    report_seeds()
    request_seeds()
    frame_seeds()
    receive_seeds()
    response_seeds()
    station_seeds()


if __name__ == "__main__":
    sys.exit(main())
