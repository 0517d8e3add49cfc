#include "app/data_commands.h"

#include "app/operations.h"
#include "app/station.h"

namespace tqv {

void ViewDataBuffer1Click(Station& st) {
    if (!st.load.ChipSelected) return;
    st.dataView.FormShow();
    st.seams.dialogs.ShowModal(st.dataView);
}

void WireDataCommands(Station& st) {
    Panel& p = st.panel;
    auto open = st.Handler([&st] {
        if (RefusedWhileImageInUse(st)) return;
        DataRecords d = st.Data();
        const LoadState before = st.load;
        FileOpenBtnClick(d);
        // A file loaded over a project's data makes the job the file's.
        if (st.load.DataLoaded && (before.DataFileName != st.load.DataFileName ||
                                   before.FileAccSum != st.load.FileAccSum || !before.DataLoaded))
            st.projectFile.clear();
    });
    p.SpdBtnOpen.onClick = open;
    p.LoadDataFile1.onClick = open;
    auto save = st.Handler([&st] {
        DataRecords d = st.Data();
        FileSaveBtnClick(d);
    });
    p.SpdBtnSave.onClick = save;
    p.SaveBufferToFile1.onClick = save;
    p.ViewDataBuffer1.onClick = st.Handler([&st] { ViewDataBuffer1Click(st); });
    p.Button1.onClick = st.Handler([&st] {
        DataRecords d = st.Data();
        ReportReadData(d, st.load.ReadSize);
    });
    p.RadioGrpSumDP.onClick = st.Handler([&st] {
        DataRecords d = st.Data();
        RadioGrpSumDPClick(d);
    });
    // GO reads the operator's number: a bad text is shown and the view stays.
    st.dataView.BitBtnGo.onClick = st.Handler([&st] { st.dataView.BitBtnGoClick(); });
}

} // namespace tqv
