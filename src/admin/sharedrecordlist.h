#pragma once
#include "app/windowbase.h"
#include <memory>

class QAbstractButton;
class RecordBufferGuard;

// A list over a table with one process-wide record buffer (the datasett
// register, the region list): the frame and the other windows read the
// running datasett or region from that buffer, so the list puts the buffer
// back as it found it when it closes, unless it was called to select and a
// row was chosen (the chosen row is then left there for the caller).
class SharedRecordList : public ProgramWindow {
public:
    SharedRecordList(const QString &procedureName, TableId shared);
    ~SharedRecordList() override;

    // ProgramWindow's set-up (the tables open), then the buffer is taken.
    WindowLevel Init() override;
    WindowLevel Kill() override;

protected:
    // "Lukk": cancelled when called to select, otherwise completed.
    void setListCloseButton(QAbstractButton *button);

private:
    TableId m_shared;
    std::unique_ptr<RecordBufferGuard> m_guard;
};
