#include "Zelk.hpp"

using namespace Zelk;

SceneInfo Zelk::sceneInfo;
char Zelk::currentSceneFolder[0x10];
bool32 Zelk::forceHardReset = false;
