// The program's entry: the help text, then the engine with the game logic linked from the game folder.
#include "core/Link.hpp"
#include "core/VantorEngine.hpp"

#include <cstdio>
#include <cstring>

static const char *const helpText =
    "usage: zelk [ARGUMENT...]\n"
    "\n"
    "Runs the game in the folder it is started in (its Data/ folder or the data pack Data.zelk) and\n"
    "writes log.txt there. Arguments (several may share one argument, separated by ';'):\n"
    "  stage=FOLDER   the scene folder to start in, with scene=\n"
    "  scene=ID       the scene of that folder to start with\n"
    "  filter=N       the scene filter the start scene is loaded with\n"
    "  console=true   developer features on, and the log echoed to standard output\n"
    "  -h, --help     prints this text\n";

int main(int argc, char **argv)
{
    for (int a = 1; a < argc; ++a) {
        if (!strcmp(argv[a], "--help") || !strcmp(argv[a], "-h")) {
            printf("%s", helpText);
            return 0;
        }
    }
    Zelk::linkGameLogic = Zelk::LinkGameLogic;
    Zelk::InitCoreAPI();
    int32_t result = Zelk::RunVantorEngine(argc, argv);
    Zelk::ReleaseCoreAPI();
    return result;
}
