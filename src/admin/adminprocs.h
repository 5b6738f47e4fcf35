#pragma once

// Installs the administrator's windows into the frame's procedures
// (src/app/procedures.h), replacing their stand-ins.
void installAdminProcedures();
