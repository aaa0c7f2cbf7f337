// Stands in for the application that the registry names as the handler of a test file type:
// appends the file it was asked to open to a record file.
//   open_handler_probe.exe <record file> <opened file>
#include <windows.h>

#include <fstream>

#include "../../src/platform/win32/single_instance.h"
#include "../../src/read_file.h"

int main() {
    const auto launch = vorn::win32::current_launch();
    if (launch.args.size() != 3) return 2;
    std::ofstream record(vorn::native_path(launch.args[1]), std::ios::app | std::ios::binary);
    record << launch.args[2] << '\n';
    return record.good() ? 0 : 3;
}
