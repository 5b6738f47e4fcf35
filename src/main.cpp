#include "app/programstart.h"
#include "cashbook/cashbookprocs.h"
#include "platform/window/qtdialogs.h"

int main(int argc, char **argv)
{
    // Message boxes and dialogs are shown with Qt.
    QtDialogs::installAsDefault();
    // The windows of the folders above the frame, into the frame's procedures.
    installCashbookProcedures();
    return ProgramStart::run(argc, argv);
}
