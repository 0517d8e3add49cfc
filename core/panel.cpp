#include "core/panel.h"

#include "core/texts.h"

namespace tqv {

namespace {

void Spin3(Spin& s, int value, int min, int max, int step) {
    s.value = value;
    s.min = min;
    s.max = max;
    s.step = step;
}

} // namespace

void InitPanel(Panel& p) {
    p.TQVProgrammer.caption = msg::MainCaption.en;

    // Menus. Captions are the same in both editions.
    p.File1.caption = "&File";
    p.LoadDataFile1.caption = "&Load Data File";
    p.SaveBufferToFile1.caption = "&Save Buffer To File";
    p.ConfigLogFile1.caption = "Config Log File";
    p.SaveInfotoFile1.caption = "Save Info to File";
    p.ViewDataBuffer1.caption = "View Data Buffer";
    p.Exit1.caption = "E&xit";
    p.Command1.caption = "&Command";
    p.DownloadToProgrammer1.caption = "&Download ToProgrammer";
    p.ReadTargetChipMemory1.caption = "Read Target Chip Memory";
    p.ReadTargetChipMemory1.visible = false;
    p.BlankCheck1.caption = "Blank Check";
    p.EraseChip1.caption = "&Erase Chip";
    p.Programming1.caption = "&Programming";
    p.Verification1.caption = "&Verification";
    p.AutoProgramming1.caption = "&Auto Programming";
    p.AddressWrite1.caption = "Address Write";
    p.AddressWrite1.visible = false;
    p.ReadChipIDandStatus1.caption = "Read Chip ID and Status";
    p.DoFirmwareUpgrade1.caption = "Do Firmware Upgrade";
    p.Project1.caption = "Project";
    p.Project1.visible = false;
    p.LoadFromBrenikProject.caption = "打开Brenik工程文件";
    p.SaveToBrenikProject.caption = "保存为Brenik工程文件";
    p.Help1.caption = "&Help";
    p.About1.caption = "About";
    p.ClearInformation1.caption = "Clear Information";
    p.CopyInformation1.caption = "Copy Information";
    p.SaveInformationtoFile1.caption = "Save Information to File";

    // Toolbar: layout captions; hints stay in both editions.
    struct Tool {
        Button& b;
        const char* caption;
        const char* hint;
    };
    for (const Tool& t : {
             Tool{p.SpdBtnExit, "退出", "Exit Application"},
             Tool{p.SpdBtnOpen, "&加载", "Load Object File"},
             Tool{p.SpdBtnSave, "保存", "Save as Binary File"},
             Tool{p.SpdBtnDownLoad, "下载", "下载目标程序到编程器的FLASH中"},
             Tool{p.SpeedButtonRD, "读取目标芯片", "从Flash芯片中读取数据"},
             Tool{p.SpdBtnAutoP, "自动", "编程、校验并写入Option Bytes"},
             Tool{p.SpdBtnBlkChk, "查空", "在线擦除目标MCU Flash"},
             Tool{p.SpdBtnErase, "擦除", "在线擦除目标MCU Flash"},
             Tool{p.SpdBtnProg, "编程", "将目标代码写入到MCU的Flash中"},
             Tool{p.SpdBtnVerify, "校验", "编程数据的校验"},
         }) {
        t.b.caption = t.caption;
        t.b.hint = t.hint;
    }
    p.SpdBtnBlkChk.visible = false;
    p.SpdBtnErase.visible = false;

    p.ProductEditX.readOnly = true;

    p.PageControlMain.active = 0;
    p.TabSheetChip.caption = " 芯片配置  ";
    p.TabSheetFlash.caption = "  数据显示  ";

    // Chip box.
    p.Label5.caption = "芯片型号：";
    p.MCUNameEdit.readOnly = true;
    p.MCUNameEdit.maxLength = 16;
    p.MCUNameEdit.placeholder = "请选择芯片的型号...";
    p.Label8.caption = "Flash 容量：";
    p.lbFlashSize.caption = "xxxxKB";
    p.RadioGpVolt.caption = " 接口电平 ";
    p.RadioGpVolt.items = {"3.3V", "5.0V", "1.8V"};
    p.RadioGpVolt.columns = 2;
    p.RadioGpVolt.index = 0;
    p.GroupBoxCtrl.caption = "烧写控制";
    p.GroupBoxCtrl.visible = false;
    p.EnBlankChk.caption = "查空";
    p.EnEraseChk.caption = "擦除";
    p.EnProgChk.caption = "编程";
    p.EnVerifyChk.caption = "校验";
    p.EnBlankChk.checked = false;
    p.EnEraseChk.checked = false;
    p.EnProgChk.checked = true;
    p.EnVerifyChk.checked = true;
    p.RadioGroupSpd.caption = "时钟速率选择";
    p.RadioGroupSpd.items = {"CLK=100KHz", "CLK=200KHz", "CLK=400KHz", "CLK=1MHz"};
    p.RadioGroupSpd.columns = 2;
    p.RadioGroupSpd.index = 3;
    p.RadioGroupSpd.visible = false;
    p.ChkBoxNotBLK.caption = "非空报错";
    p.ChkBoxNotBLK.visible = false;
    p.ChkBoxCPES.caption = "按芯片大小处理";
    p.ChkBoxCPES.visible = false;

    p.PageControl1.active = 0;
    p.TabProCtrl.caption = "烧写器控制";
    p.TabChipSet.caption = "芯片配置";
    p.TabChipSet.visible = false;
    p.TabSheetDP.caption = "校验和显示设置";

    // Serial numbers.
    p.CheckBoxSN.caption = "添加序列号功能";
    p.CheckBoxSN.hint = "序列号只存储于Flash区域！";
    p.LabelSNC.caption = "序列号初值：";
    p.SNEdit.text = "0x00000000";
    p.SNEdit.maxLength = 10;
    p.LabelSnGain.caption = "序列号增量：";
    p.GainEdit.text = "0x01";
    p.GainEdit.maxLength = 4;
    p.LabelSNAddr.caption = "序列号地址：";
    p.AddrEdit.text = "0x0000FFF0";
    p.AddrEdit.maxLength = 10;
    p.ChkBoxPCSN.caption = "允许联机序列号";
    p.SNOrderChk.caption = "大端存储模式";
    p.ChkBoxStrSN.caption = "使用字符序列号";
    p.ChkBoxStrSN.visible = false;
    for (Control* c : {static_cast<Control*>(&p.SNEdit), static_cast<Control*>(&p.GainEdit),
                       static_cast<Control*>(&p.AddrEdit), static_cast<Control*>(&p.ChkBoxPCSN),
                       static_cast<Control*>(&p.SNOrderChk), static_cast<Control*>(&p.ChkBoxStrSN)})
        c->enabled = false;
    p.BitBtnFixSN.caption = "设置固定序列号数据";

    p.ChkBoxNumb.caption = "限制烧写数量";
    Spin3(p.SpinEditNumb, 0, 0, 1000000, 1);
    p.Label1.caption = "上电稳定时间(ms):  ";
    Spin3(p.SpinEditPTM, 100, 10, 2000, 10);
    p.CheckBoxAut.caption = "自动检测芯片";
    p.LabelTimIn.caption = "稳定时间(ms)： ";
    Spin3(p.SpinEditIn, 500, 300, 1500, 10);
    p.LabelTimOut.caption = "拿开时间(ms)：  ";
    Spin3(p.SpinEditOut, 500, 300, 2000, 10);

    // Protection and chip options.
    p.LabelWP.caption = "Protected Setting:  0x00 ";
    p.ComBoxWP8.items = {"000: No Protection",     "001: Protected Level 1", "010: Protected Level 2",
                         "011: Protected Level 3", "100: Protected Level 4", "101: Protected Level 5",
                         "110: Protected Level 6", "111: Protected All"};
    p.ComBoxWP8.Select(0);
    p.ComBoxWPF.items = {"0000: No Protection",      "0001: Protected Level 1",  "0010: Protected Level 2",
                         "0011: Protected Level 3",  "0100: Protected Level 4",  "0101: Protected Level 5",
                         "0110: Protected Level 6",  "0111: Protected Level 7",  "1000: Protected Level 8",
                         "1001: Protected Level 9",  "1010: Protected Level 10", "1011: Protected Level 11",
                         "1100: Protected Level 12", "1101: Protected Level 13", "1110: Protected Level 14",
                         "1111: Protected ALL"};
    p.ComBoxWPF.Select(0);
    p.ChkBoxSRWD.caption = "SRWD Disabled";
    p.CheckBoxQE.caption = "Set QE=1";
    p.CheckBoxWRP.caption = "Write Protection ";
    p.LabelDevAdr.caption = "Device Address:  ";
    p.EditDevAdrX.text = "0xA0";
    p.EditDevAdrX.maxLength = 4;
    p.LabelRD.caption = "Read Bytes: ";
    p.Button1.caption = "Button1";

    p.RadioGrpSumDP.items = {"显示芯片校验和", "显示文件校验和"};
    p.RadioGrpSumDP.index = 0;

    p.Label9.caption = "选择设备：";
    p.ComboBoxCOM.text = "请选择通讯口......";
    p.BitBtnFresh.caption = "刷新列表";
    p.BitBtnFindCOM.caption = "查找设备";

    p.InfoPanel.caption = msg::DevicePanelStart.en;
    for (Gauge* g : {&p.GaugeBar1, &p.GaugeBar2}) {
        g->progress = 0;
        g->color = GaugeColor::Blue;
    }

    p.StatusBar1.panels = {
        {"ACC CheckSum : ", 200}, {"CRC CheckSum : ", 200}, {"烧写OK总数: 0", 200}, {"烧写NG总数: 0", 50}};
}

void ApplyEnglishCaptions(Panel& p) {
    p.ChkBoxCPES.caption = "User Chip Size";
    p.StatusBar1.panels[2].text = "Total OK:";
    p.StatusBar1.panels[3].text = "Total NG:";
    p.TabProCtrl.caption = "Chip Setting";
    p.TabChipSet.caption = "Control Setting";
    p.TabSheetDP.caption = "Sum Dispalay";
    p.RadioGrpSumDP.items = {"Display Chip ACC Sum", "Display File ACC Sum"};
    p.RadioGrpSumDP.index = 0; // the list is replaced: no click handler runs
    p.TabSheetChip.caption = "Chip Set";
    p.TabSheetFlash.caption = "Data View";
    p.LoadFromBrenikProject.caption = "Open Brenik Project";
    p.SaveToBrenikProject.caption = "Save to Brenik Project";
    p.SpdBtnExit.caption = "Exit";
    p.SpdBtnOpen.caption = "Open";
    p.SpdBtnSave.caption = "Save";
    p.SpdBtnDownLoad.caption = "Download";
    p.SpeedButtonRD.caption = "Read Chip";
    p.SpdBtnAutoP.caption = "Auto";
    p.SpdBtnBlkChk.caption = "Blank";
    p.SpdBtnErase.caption = "Erase";
    p.SpdBtnProg.caption = "Prog";
    p.SpdBtnVerify.caption = "Verify";
    p.Label5.caption = "Chip Type: ";
    p.MCUNameEdit.placeholder = "Pleaseinput Chip......"; // a relabelling, not a chip choice
    p.RadioGroupSpd.caption = "SCLK Speed";
    p.Label8.caption = "Flash Size: ";
    p.ChkBoxNotBLK.caption = "Not Blank Error";
    p.RadioGpVolt.caption = "Voltage";
    p.GroupBoxCtrl.caption = "Burn Config";
    p.EnBlankChk.caption = "Blank";
    p.EnEraseChk.caption = "Erase";
    p.EnProgChk.caption = "Prog";
    p.EnVerifyChk.caption = "Verify";
    p.BitBtnFixSN.caption = "Set Fixed S/N";
    p.ChkBoxNumb.caption = "Limited Number: ";
    p.LabelSNC.caption = "Initial S/N: ";
    p.LabelSnGain.caption = "S/N Gain: ";
    p.LabelSNAddr.caption = "S/N Address: ";
    p.CheckBoxSN.caption = "Enable S/N";
    p.ChkBoxPCSN.caption = "Enable Online S/N";
    p.SNOrderChk.caption = "S/N Big Endian";
    p.ChkBoxStrSN.caption = "S/N String ";
    p.Label1.caption = "Pow On Time:";
    p.CheckBoxAut.caption = "Auto Chip Detection";
    p.LabelTimIn.caption = "Chip In Time:";
    p.LabelTimOut.caption = "Chip Off Time:";
    p.Label9.caption = "Select Dev";
    p.BitBtnFresh.caption = "Fresh";
    p.BitBtnFindCOM.caption = "Connecting";
    p.ComboBoxCOM.text = "Please Select COM......";
}

} // namespace tqv
