# find_package(Zelk) for a game built against an installed engine. It gives:
#   Zelk::GameAPI    the game-logic header <Zelk/GameAPI.h> (link a game's logic library to it)
#   Zelk::Writers    the file writers (one header per format), for a game's own data builder
#   Zelk::zelk       the engine program; ZELK_PROGRAM is its path
#   Zelk::zelk-pack, Zelk::zelk-script-bytecode   the packer and the legacy script compiler
#   ZELK_SHADER_DIR  the screen shaders a game folder carries as Data/Shaders/OGL
include(CMakeFindDependencyMacro)
find_dependency(ZLIB)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::THEORAENC)
  pkg_check_modules(THEORAENC REQUIRED IMPORTED_TARGET theoraenc ogg)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ZelkTargets.cmake)

get_filename_component(ZELK_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(ZELK_PROGRAM "${ZELK_PREFIX}/bin/zelk")
set(ZELK_SHADER_DIR "${ZELK_PREFIX}/share/zelk/Shaders/OGL")
