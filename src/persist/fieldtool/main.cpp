// terrain-sandbox-field: elevation rasters in and out of the field file.

#include <iostream>
#include <string>
#include <vector>

#include "persist/fieldtool/gdal/tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return ts::fieldtool::RunFieldTool(args, std::cout, std::cerr);
}
