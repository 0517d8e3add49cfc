#include "gui/bindings/memo.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace tqv {

void MemoBinding::PushOwn(QWidget& w) {
    const Memo& m = Of();
    auto* te = WidgetAs<QPlainTextEdit>(w);
    if (!te) return;
    // A bounded memo that dropped its oldest lines has new ones where the widget's lines
    // were: start again, as after a clear (rare: once per eighth of the bound).
    const bool cleared = Changed(clears_, m.clears);
    const bool dropped = Changed(dropped_, m.dropped);
    if (cleared || dropped || m.lines.size() < lines_) {
        Block();
        te->clear();
        lines_ = 0;
    }
    if (m.lines.size() <= lines_) return;
    QString chunk;
    for (size_t i = lines_; i < m.lines.size(); ++i) {
        if (i > lines_) chunk += QLatin1Char('\n');
        chunk += Q(m.lines[i]);
    }
    Block();
    te->appendPlainText(chunk);
    lines_ = m.lines.size();
    te->verticalScrollBar()->setValue(te->verticalScrollBar()->maximum());
}

} // namespace tqv
