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



// ---- data buffer, files, reports --------------------------------------------------------



// ---- link: ports, discovery, requests, serial numbers -----------------------------------
inline constexpr Message NoDeviceAvalible = Same("No Device Avalible");
inline constexpr Message PleaseSelectComAfterHangup = Message{"Please select COM......", "请选择通讯口......"};
inline constexpr Message SearchingDevices = Same("Searching Devices............");
inline constexpr Message CheckingDevice = Same("Checking Device %d In %s............");
inline constexpr Message FindDevice = Message{"Find Device: %s!", "找到设备 ：%s!"};
inline constexpr Message NoDeviceFound = Message{"No Device Found!", "未找到设备!"};
inline constexpr Message RawReadDone = Same("目标芯片数据已读出。");
inline constexpr Message SerialOpenError = Same("Error opening serial port:%s (%s)");
inline constexpr Message SerialPortBusy = Same("the port is in use by another program");
inline constexpr Message FixedSnEmpty = Same("请输入有效的序列号数据!");
inline constexpr Message FixedSnCaption = Same("Config S/N Constant");
// The image buffer ends at 0x8200000; a serial number or fixed text that would run past
// it is refused rather than cut short.
inline constexpr Message SnBeyondBuffer = Message{
    "S/N address 0x%0.8x is beyond the data buffer, nothing is written!",
    "序列号地址 0x%0.8x 超出数据缓冲区，未写入任何数据！"};



// ---- simulated programmer and tools -----------------------------------------------------



} // namespace msg
} // namespace tqv
