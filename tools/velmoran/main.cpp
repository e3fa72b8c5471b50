#include "tools/velmoran/Commands.h"

int main(int argc, char** argv)
{
    return tool::runTool(argc, argv);
}
