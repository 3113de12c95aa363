// The program's entry: the help text, then the engine with the game logic linked from the game folder.
#include "engine/Link.hpp"
#include "engine/VantorEngine.hpp"

#include <cstdio>
#include <cstring>

// Starts the program: it answers a help request at once, or else connects the game logic, sets up
// the core API, runs the engine and releases the API again. The engine's result becomes the exit
// status.
static const char *const helpText =
    "usage: zelk [ARGUMENT...]\n"
    "\n"
    "Runs the game in the folder it is started in (its Data/ folder or the data pack Data.zelk, and\n"
    "its game logic) and writes log.txt there; a folder with none of them ends the program with\n"
    "status 1. Arguments (several may share one argument, separated by ';'):\n"
    "  stage=FOLDER   the scene folder to start in, with scene=\n"
    "  scene=ID       the scene of that folder to start with, with stage=\n"
    "  filter=N       the scene filter the start scene is loaded with\n"
    "  console=true   the log echoed to standard output. The developer features follow Settings.ini:\n"
    "                 always on for a game run from a Data/ folder, and for a data pack only with\n"
    "                 devMenu=y under [Game]\n"
    "  -h, --help     prints this text\n"
    "An argument it does not know, and a scene the game does not have, are named on standard error;\n"
    "the game still starts.\n";

int main(int argc, char **argv)
{
    // Runs before any setup, so asking for help starts nothing. The match is exact, and other
    // arguments go on to the engine untouched.
    for (int a = 1; a < argc; ++a) {
        if (!strcmp(argv[a], "--help") || !strcmp(argv[a], "-h")) {
            printf("%s", helpText);
            return 0;
        }
    }
    // Set first, so the hook is in place for both the setup and the engine run.
    Zelk::linkGameLogic = Zelk::LinkGameLogic;
    Zelk::InitCoreAPI();
    int32_t result = Zelk::RunVantorEngine(argc, argv);
    Zelk::ReleaseCoreAPI();
    return result;
}
