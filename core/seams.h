#pragma once
// The core reaches the screen and the world only through these interfaces. The GUI
// implements them with Qt; tests implement them with fakes that record and script.

#include "core/port_trouble.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tqv {

class ControlSet;
struct ProgrammerChannel;

// Local wall-clock time, for log lines and log file names.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::tm Now() = 0;
    // Milliseconds on a clock that never jumps, for how long an operation took.
    virtual int64_t SteadyMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Milliseconds since 1970 in UTC, for records kept across stations and days.
    virtual int64_t UtcMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// Filler bytes in requests and project files. The GUI seeds it from the system;
// tests seed it with a constant so the bytes on the wire repeat.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual uint32_t Next() = 0;
};

enum class BoxIcon { Information, Error, Warning };

// Effects that are not the state of a control: modal message boxes, the clipboard, the
// wait cursor.
class UiEffects {
public:
    virtual ~UiEffects() = default;
    // Modal, one OK button; returns when the operator has closed it.
    virtual void MessageBox(BoxIcon icon, const std::string& text) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // The wait cursor from Begin to the matching End; the calls nest. Only a window has
    // a cursor, so the default does nothing. Use BusyCursor rather than these.
    virtual void BeginBusyCursor() {}
    virtual void EndBusyCursor() {}
};

// Shows the wait cursor while a long piece of work runs on the window's thread, and the
// arrow again however the work ends.
class BusyCursor {
public:
    explicit BusyCursor(UiEffects& ui) : ui_(ui) { ui_.BeginBusyCursor(); }
    ~BusyCursor() { ui_.EndBusyCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    UiEffects& ui_;
};

// A file dialog as the program describes it. filter uses the "Text|pattern|Text|pattern"
// form with ";"-separated patterns; filterIndex counts from 1.
struct FileDialogRequest {
    std::string title;
    std::string filter;
    int filterIndex = 1;
    std::string defaultExt;
    std::string initialName;
    // A save dialog asks before it names a file that exists.
    bool confirmOverwrite = true;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or nothing when the operator cancelled.
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

// Secondary windows shown modally. The window's logic lives in its ControlSet's
// handlers; the GUI shows the window bound to that set and returns when it closes
// (a handler calling Window::Close, or the close box).
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void ShowModal(ControlSet& window) = 0;
};

// Where the chip button stands, as the main window lays it out now: the button's left
// and width and its group box's top, each relative to its parent, and the main window's
// left and top on the screen, all in pixels.
struct ChipButtonGeometry {
    int DevButtonLeft = 0;
    int DevButtonWidth = 0;
    int GroupBox2Top = 0;
    int WindowLeft = 0;
    int WindowTop = 0;
};

// The chip selection dialog: a small modal window whose popup menu lists the chip
// catalogue.
class ChipChooser {
public:
    virtual ~ChipChooser() = default;
    virtual ChipButtonGeometry ButtonGeometry() = 0;
    // Shows the dialog with its menu at screen position (x, y) and returns the index of
    // the chosen catalogue row, or nothing when the dialog was closed without a choice.
    virtual std::optional<int> ChooseChip(int x, int y) = 0;
};

// What a serial port tells the channel that owns it. Every call arrives on the one
// thread that runs the core, in order.
class SerialListener {
public:
    virtual ~SerialListener() = default;
    virtual void OnReceiveData(const uint8_t* data, size_t length) = 0; // at most 2048 bytes
    virtual void OnReceiveError() = 0;
    virtual void OnRequestHangup() = 0;
};

// One serial port, 2,000,000 baud, 8 data bits, no parity, 2 stop bits, no flow control.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual void SetListener(SerialListener* listener) = 0;
    // Throws SerialError naming the port and the reason.
    virtual void Open(const std::string& name) = 0;
    virtual void Close() = 0; // does nothing when closed
    virtual bool IsOpen() const = 0;
    // Queues a copy of the bytes; they leave the port in the order written. False when
    // the port is closed or length is 0.
    virtual bool Write(const uint8_t* data, size_t length) = 0;
    // Written bytes that have not yet left the host for the programmer: those still
    // queued in the program and in the driver, and those the line cannot have carried
    // yet at its rate. A port that hands its bytes on at once has none.
    virtual uint64_t BytesToWrite() const { return 0; }
    // Written bytes the host itself still holds: those queued in the program and in the
    // driver, without BytesToWrite's estimate of what the line has yet to carry. What a
    // writer that outruns the line piles up shows here, and only here. A port that hands
    // its bytes on at once holds none.
    virtual uint64_t BytesHeldInHost() const { return 0; }
    // Waits until every written byte has left the host, at most timeoutMs; true when
    // they all did. Blocks the thread: for closing a port, never while operating.
    virtual bool Drain(int /*timeoutMs*/) { return BytesToWrite() == 0; }
};

// Where programmers may be attached.
class PortSource {
public:
    virtual ~PortSource() = default;
    // Candidate ports, in the order they are to be tried.
    virtual std::vector<std::string> ListCandidates() = 0;
    // Opens the port exclusively and closes it again; false when that fails.
    virtual bool TestOpen(const std::string& name) = 0;
    // Why a port that failed TestOpen cannot be used, as far as the system tells.
    virtual PortTrouble Diagnose(const std::string&) { return {}; }
    // Whether the port's device is there now (a listed path may name one that is not).
    virtual bool Present(const std::string&) { return true; }
    // What stays the same when the programmer on this port is plugged in again: the
    // adapter's USB serial number where it has one, else the port itself.
    virtual std::string StableKey(const std::string& name) { return name; }
};

// Deferred calls on the thread that runs the core, so a short wait never blocks the
// event loop. The GUI uses a single-shot timer; tests run the calls by hand.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void After(int milliseconds, std::function<void()> call) = 0;
};

// ---- upward seams: where a lower folder makes a higher one act -------------------------

// Receives every frame that arrives on a connected channel (the frame as cut from the
// stream, delimiters included). The link's own response handling is the one the
// program uses; tests put recorders here.
class ResponseDispatcher {
public:
    virtual ~ResponseDispatcher() = default;
    virtual void DispatchResponse(ProgrammerChannel& channel, const uint8_t* frame, size_t length) = 0;
};

// The programmer firmware carried by the host.
class FirmwareUpgrader {
public:
    virtual ~FirmwareUpgrader() = default;
    // The loaded image's version text; empty when no image with a good magic was read.
    virtual std::string VersionText() const = 0;
    // Starts upgrading the programmer on this channel; does nothing without a valid image.
    virtual void StartFirmwareUpgrade(ProgrammerChannel& channel) = 0;
};

// The window that shows the hex grid repaints what the data side changed.
class GridView {
public:
    virtual ~GridView() = default;
    virtual void Refilled() = 0;
    virtual void BytesChanged(uint32_t first, uint32_t last) = 0;
};

} // namespace tqv
