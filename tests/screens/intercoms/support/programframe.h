// The program's main frame with its real menus, command set and command gate, on a default setup:
// for the intercom screens' tests that drive a screen through the frame's commands.
#pragma once

#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "shell/mainframe.h"
#include "shell/velmorantapp.h"

#include <optional>

namespace icomtest {

class CProgramFrame
{
public:
    CProgramFrame()
    {
        gate.SetGate(&app);
        gate.Router().SetTarget(CmdRoute::Application, &app);
        setupCreated = doc.CreateDefaultSetup();
    }

    // The frame, made on first use, so that a test can change the setup before.
    CMainFrame& Frame()
    {
        if (!frame)
            frame.emplace(FrameServices{app, commands, gate, doc});
        return *frame;
    }

    vm::test::CScopedFakeUi ui;
    CAppState state;
    CKYDataMgr dm{state};
    CVelmorantApp app{dm};
    bool menusLoaded = false;
    CCommandSet commands{LoadTables(menusLoaded)};
    CCommandGate gate{commands};
    CVelmorantDoc doc{state};
    bool setupCreated = false;

private:
    static CMenuTables LoadTables(bool& loaded)
    {
        CMenuTables tables;
        loaded = LoadMenuTables(tables, nullptr);
        return tables;
    }

    std::optional<CMainFrame> frame;
};

} // namespace icomtest
