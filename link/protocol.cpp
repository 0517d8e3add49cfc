#include "link/protocol.h"

#include <algorithm>
#include <cstring>

namespace tqv {

namespace o = settings_offset;

void EncodeSettingsBlock(uint8_t* b, const SettingsBlock& s) {
    std::memset(b, 0, SettingsBlockSize);
    b[o::OptionByte] = s.OptionByte;
    b[o::I2cAddrMode] = s.I2cAddrMode;
    b[o::Marker] = s.Marker;
    b[o::FamilyCode] = s.FamilyCode;
    b[o::VariantCode] = s.VariantCode;
    b[o::Filler6] = s.Filler6;
    b[o::AutoDetectCode] = s.AutoDetectCode;
    PutU16(b + o::PageSize, s.PageSize);
    PutU16(b + o::Filler10, s.Filler10);
    b[o::FlashClass] = s.FlashClass;
    PutU16(b + o::EraseTime, s.EraseTime);
    PutU32(b + o::ChipSize, s.ChipSize);
    PutU16(b + o::SizeKiB, s.SizeKiB);
    b[o::DeviceAddress] = s.DeviceAddress;
    b[o::OperationFlags] = s.OperationFlags;
    b[o::OptionFlags] = s.OptionFlags;
    b[o::ClockCode] = s.ClockCode;
    PutU16(b + o::ChipCrc16, s.ChipCrc16);
    PutU16(b + o::ChipAcc16, s.ChipAcc16);
    b[o::IdByte1] = s.IdByte1;
    b[o::IdByte2] = s.IdByte2;
    std::copy(s.StatusBytes.begin(), s.StatusBytes.end(), b + o::StatusBytes);
    b[o::EepromProtect] = s.EepromProtect;
    b[o::SettingsReserved] = s.SettingsReserved;
    PutU32(b + o::ChipAcc32, s.ChipAcc32);
}

SettingsBlock ParseSettingsBlock(const uint8_t* b) {
    SettingsBlock s;
    s.OptionByte = b[o::OptionByte];
    s.I2cAddrMode = b[o::I2cAddrMode];
    s.Marker = b[o::Marker];
    s.FamilyCode = b[o::FamilyCode];
    s.VariantCode = b[o::VariantCode];
    s.Filler6 = b[o::Filler6];
    s.AutoDetectCode = b[o::AutoDetectCode];
    s.PageSize = GetU16(b + o::PageSize);
    s.Filler10 = GetU16(b + o::Filler10);
    s.FlashClass = b[o::FlashClass];
    s.EraseTime = GetU16(b + o::EraseTime);
    s.ChipSize = GetU32(b + o::ChipSize);
    s.SizeKiB = GetU16(b + o::SizeKiB);
    s.DeviceAddress = b[o::DeviceAddress];
    s.OperationFlags = b[o::OperationFlags];
    s.OptionFlags = b[o::OptionFlags];
    s.ClockCode = b[o::ClockCode];
    s.ChipCrc16 = GetU16(b + o::ChipCrc16);
    s.ChipAcc16 = GetU16(b + o::ChipAcc16);
    s.IdByte1 = b[o::IdByte1];
    s.IdByte2 = b[o::IdByte2];
    std::copy(b + o::StatusBytes, b + o::StatusBytes + 8, s.StatusBytes.begin());
    s.EepromProtect = b[o::EepromProtect];
    s.SettingsReserved = b[o::SettingsReserved];
    s.ChipAcc32 = GetU32(b + o::ChipAcc32);
    return s;
}

} // namespace tqv
