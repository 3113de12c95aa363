// The program's entry: the engine with its built-in link function.
#include "core/Link.hpp"
#include "core/VantorEngine.hpp"

int main(int argc, char **argv)
{
    Zelk::linkGameLogic = Zelk::LinkGameLogic;
    Zelk::InitCoreAPI();
    int32_t result = Zelk::RunVantorEngine(argc, argv);
    Zelk::ReleaseCoreAPI();
    return result;
}
