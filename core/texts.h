#pragma once
// Every text the program shows or logs, in both editions, in one place. Code names a
// message; it never repeats the literal. Texts are the operators' own, misspellings and
// all: scripts and habits on the production line depend on them.
//
// Format strings follow the program's conventions (see core/format.h): %x prints
// upper-case hexadecimal, a precision such as %0.2x gives that many digits at least.

#include "core/edition.h"

namespace tqv {

struct Message {
    const char* en;
    const char* cn;
    constexpr const char* operator()(Edition e) const { return e == Edition::English ? en : cn; }
};

// A message that both editions show alike.
constexpr Message Same(const char* both) { return Message{both, both}; }

namespace msg {

// ---- start-up, main window, information log -----------------------------------------
inline constexpr Message AppTitle = Same("TolvanQV-Zeza  Flash Programmer");
inline constexpr Message MainCaption = Same("TolvanQV-Zeza Flash Programmer");
inline constexpr Message DevicePanelStart = Same("Device = ??????");


// ---- chip catalogue, chip selection, chip settings ------------------------------------
// Chip selection dialog.
inline constexpr Message ChipSelectCaption = Same("Chip Selection");
inline constexpr Message ChipSelectPrompt = {"Click to Select!", "点击选择芯片....."};
// Reaction to a new chip name; the same in both editions.
inline constexpr Message ChipSelected = Same("Chip \"%s\" is selectd.");
inline constexpr Message ChipSizeBytes = Same("Chip Main Flash is %dB/%dKB.");
inline constexpr Message ChipSizeMegabytes = Same("Chip Main Flash is %dKB/%dMB.");
inline constexpr Message FlashSizeBytes = Same("%d Byte");
inline constexpr Message FlashSizeKBytes = Same("%d KByte");
inline constexpr Message ChipChoiceRule = Same("..............................................");
// Chip settings; the same in both editions.
inline constexpr Message Voltage33Selected = Same("3.3V Interface is selected!");
inline constexpr Message Voltage50Selected = Same("5.0V Interface is selected!");
inline constexpr Message Voltage18Selected = Same("1.8V Interface is selected!");
inline constexpr Message ProtectionLabel = Same("Protected Setting: 0x%0.2x.");    // LabelWP
inline constexpr Message ProtectionComposed = Same("Protected Setting:  0x%0.2x."); // log line, two blanks



// ---- data buffer, files, reports --------------------------------------------------------



// ---- link: ports, discovery, requests, serial numbers -----------------------------------



// ---- simulated programmer and tools -----------------------------------------------------



} // namespace msg
} // namespace tqv
