#include "sharedrecordlist.h"
#include "data/dictionary.h"
#include "platform/table/guards.h"
#include "platform/threadcontext.h"

SharedRecordList::SharedRecordList(const QString &procedureName, TableId shared)
    : ProgramWindow(procedureName)
    , m_shared(shared)
{
    useTables({shared});
}

SharedRecordList::~SharedRecordList() = default;

WindowLevel SharedRecordList::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    m_guard = std::make_unique<RecordBufferGuard>(fm(m_shared).table());
    return WindowLevel::Benign;
}

WindowLevel SharedRecordList::Kill()
{
    const bool chosen = originalRequest() == ThreadContext::SelectRecord && answer() == ThreadContext::RequestCompleted;
    const WindowLevel rc = ProgramWindow::Kill();
    if (m_guard) {
        if (chosen)
            m_guard->release();
        m_guard.reset();
    }
    return rc;
}

void SharedRecordList::setListCloseButton(QAbstractButton *button)
{
    setCloseButton(button, request() == ThreadContext::SelectRecord ? ThreadContext::RequestCancelled
                                                                   : ThreadContext::RequestCompleted);
}
