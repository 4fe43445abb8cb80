#include "link/datamgr.h"
#include "model/filesigtable.h"
#include "model/keyvaroconfig.h"
#include "model/snmpconfig.h"
#include "platform/ui/uiservicesqt.h"
#include "platform/uiservices.h"
#include "shell/files/extuiservices.h"
#include "shell/velmorantapp.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication qtApp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QApplication::setApplicationName(QStringLiteral("Velmorant"));
    SetUiServices(std::make_unique<CExtUiServices>());

    // The process-wide objects, built in this order before the application object and destroyed
    // after it: the data manager in particular outlives it, since the application closes the link.
    theFileSigTable();
    theSNMPConfig();
    CKYDataMgr& dataMgr = theDataMgr();
    theKeyvaroConfig();

    int exitCode = 0;
    {
        CVelmorantApp app(dataMgr);
        exitCode = app.Run();
    }
    SetUiServices(nullptr);
    return exitCode;
}
