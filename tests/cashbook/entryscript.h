#pragma once
// The steps of a run of the cash-book list and its entry form.
#include "support/windowscript.h"

namespace EntryForm {
// The steps of a run, one per call of the driver, in the order the windows
// ask for them; each names the window it expects.
class Script : public TestSupport::WindowScript {
public:
    Script &form(Step s) { return static_cast<Script &>(in(QStringLiteral("FormKasseBok"), std::move(s))); }
    Script &list(Step s) { return static_cast<Script &>(in(QStringLiteral("BrowKassebok"), std::move(s))); }
};
}
