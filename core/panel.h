#pragma once
// The main window's controls as the logic sees them (see core/controls.h). Member names
// are the widgets' objectNames. Start values are set by InitPanel (core/panel.cpp) so
// that the layout, the English relabelling and the tests all start from one place.

#include "core/controls.h"
#include "core/edition.h"

namespace tqv {

struct Panel : ControlSet {
    Window TQVProgrammer{this, "TQVProgrammer"};

    // Menus. The entries carry the names of the window layout.
    Group File1{this, "File1"};
    Button LoadDataFile1{this, "LoadDataFile1"};
    Button SaveBufferToFile1{this, "SaveBufferToFile1"};
    Button ConfigLogFile1{this, "ConfigLogFile1"};
    Button SaveInfotoFile1{this, "SaveInfotoFile1"};
    Button ViewDataBuffer1{this, "ViewDataBuffer1"};
    Button Exit1{this, "Exit1"};
    Group Command1{this, "Command1"};
    Button DownloadToProgrammer1{this, "DownloadToProgrammer1"};
    Button ReadTargetChipMemory1{this, "ReadTargetChipMemory1"};
    Button BlankCheck1{this, "BlankCheck1"};
    Button EraseChip1{this, "EraseChip1"};
    Button Programming1{this, "Programming1"};
    Button Verification1{this, "Verification1"};
    Button AutoProgramming1{this, "AutoProgramming1"};
    Button AddressWrite1{this, "AddressWrite1"};
    Button ReadChipIDandStatus1{this, "ReadChipIDandStatus1"};
    Button DoFirmwareUpgrade1{this, "DoFirmwareUpgrade1"};
    Group Project1{this, "Project1"};
    Button LoadFromBrenikProject{this, "LoadFromBrenikProject"};
    Button SaveToBrenikProject{this, "SaveToBrenikProject"};
    Group Help1{this, "Help1"};
    Button About1{this, "About1"};
    // Context menu of the information pane.
    Button ClearInformation1{this, "ClearInformation1"};
    Button CopyInformation1{this, "CopyInformation1"};
    Button SaveInformationtoFile1{this, "SaveInformationtoFile1"};

    // Toolbar.
    Group Panel1{this, "Panel1"};
    Button SpdBtnExit{this, "SpdBtnExit"};
    Button SpdBtnOpen{this, "SpdBtnOpen"};
    Button SpdBtnSave{this, "SpdBtnSave"};
    Button SpdBtnDownLoad{this, "SpdBtnDownLoad"};
    Button SpeedButtonRD{this, "SpeedButtonRD"};
    Button SpdBtnAutoP{this, "SpdBtnAutoP"};
    Button SpdBtnBlkChk{this, "SpdBtnBlkChk"};
    Button SpdBtnErase{this, "SpdBtnErase"};
    Button SpdBtnProg{this, "SpdBtnProg"};
    Button SpdBtnVerify{this, "SpdBtnVerify"};

    Edit ProductEditX{this, "ProductEditX"};

    // Main page control.
    Pages PageControlMain{this, "PageControlMain"};
    Tab TabSheetChip{this, "TabSheetChip"};
    Tab TabSheetFlash{this, "TabSheetFlash"};

    // Chip box.
    Group GroupBox2{this, "GroupBox2"};
    Label Label5{this, "Label5"};
    Edit MCUNameEdit{this, "MCUNameEdit"};
    Button DevButton{this, "DevButton"};
    Label Label8{this, "Label8"};
    Label lbFlashSize{this, "lbFlashSize"};
    Radio RadioGpVolt{this, "RadioGpVolt"};
    Group GroupBoxCtrl{this, "GroupBoxCtrl"};
    Check EnBlankChk{this, "EnBlankChk"};
    Check EnEraseChk{this, "EnEraseChk"};
    Check EnProgChk{this, "EnProgChk"};
    Check EnVerifyChk{this, "EnVerifyChk"};
    Radio RadioGroupSpd{this, "RadioGroupSpd"};
    Check ChkBoxNotBLK{this, "ChkBoxNotBLK"};
    Check ChkBoxCPES{this, "ChkBoxCPES"};

    // Inner page control of the chip box.
    Pages PageControl1{this, "PageControl1"};
    Tab TabProCtrl{this, "TabProCtrl"};
    Tab TabChipSet{this, "TabChipSet"};
    Tab TabSheetDP{this, "TabSheetDP"};

    // "Chip Setting" page: serial numbers.
    Check CheckBoxSN{this, "CheckBoxSN"};
    Label LabelSNC{this, "LabelSNC"};
    Edit SNEdit{this, "SNEdit"};
    Label LabelSnGain{this, "LabelSnGain"};
    Edit GainEdit{this, "GainEdit"};
    Label LabelSNAddr{this, "LabelSNAddr"};
    Edit AddrEdit{this, "AddrEdit"};
    Check ChkBoxPCSN{this, "ChkBoxPCSN"};
    Check SNOrderChk{this, "SNOrderChk"};
    Check ChkBoxStrSN{this, "ChkBoxStrSN"};
    Button BitBtnFixSN{this, "BitBtnFixSN"};
    // "Chip Setting" page: limits and timing.
    Check ChkBoxNumb{this, "ChkBoxNumb"};
    Spin SpinEditNumb{this, "SpinEditNumb"};
    Label Label1{this, "Label1"};
    Spin SpinEditPTM{this, "SpinEditPTM"};
    Check CheckBoxAut{this, "CheckBoxAut"};
    Label LabelTimIn{this, "LabelTimIn"};
    Spin SpinEditIn{this, "SpinEditIn"};
    Label LabelTimOut{this, "LabelTimOut"};
    Spin SpinEditOut{this, "SpinEditOut"};

    // "Control Setting" page: protection and chip options.
    Label LabelWP{this, "LabelWP"};
    Combo ComBoxWP8{this, "ComBoxWP8"};
    Combo ComBoxWPF{this, "ComBoxWPF"};
    Check ChkBoxSRWD{this, "ChkBoxSRWD"};
    Check CheckBoxQE{this, "CheckBoxQE"};
    Check CheckBoxWRP{this, "CheckBoxWRP"};
    Label LabelDevAdr{this, "LabelDevAdr"};
    Edit EditDevAdrX{this, "EditDevAdrX"};
    Label LabelRD{this, "LabelRD"};
    Edit EditRD{this, "EditRD"};
    Button Button1{this, "Button1"};

    // "Sum Dispalay" page.
    Radio RadioGrpSumDP{this, "RadioGrpSumDP"};

    // Connection box.
    Group GroupBox4{this, "GroupBox4"};
    Label Label9{this, "Label9"};
    Combo ComboBoxCOM{this, "ComboBoxCOM"};
    Button BitBtnFresh{this, "BitBtnFresh"};
    Button BitBtnFindCOM{this, "BitBtnFindCOM"};

    // Right column.
    Label InfoPanel{this, "InfoPanel"};
    Memo InfoMemo{this, "InfoMemo"};
    Gauge GaugeBar1{this, "GaugeBar1"};
    Gauge GaugeBar2{this, "GaugeBar2"};

    StatusBar StatusBar1{this, "StatusBar1"};

    Gauge& GaugeOf(int channel) { return channel == 1 ? GaugeBar1 : GaugeBar2; }
};

// The start state of every control: the window layout's values and captions, which are
// the Chinese edition's. ApplyEnglishCaptions relabels them for the English edition.
void InitPanel(Panel& panel);
void ApplyEnglishCaptions(Panel& panel);

} // namespace tqv
