#include "StartUp.h"

#include "framework/app/CrashHandler.h"

#include <string_view>

int main(int argc, char** argv)
{
    // A crashed run has a fresh copy of the program tell the user.
    if (argc == 3 && std::string_view(argv[1]) == CrashHandler::ReportBoxSwitch)
        return CrashHandler::showReportBox(argv[2]);
    return runProgram(argc, argv);
}
