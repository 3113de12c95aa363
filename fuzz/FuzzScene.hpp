#pragma once
// The small game the scene-side targets load into: the engine's two classes and three of its own, a
// scene list of one category, and the reset that puts every scene table back between inputs.

#include "FuzzSupport.hpp"
#include "SceneWriter.hpp"
#include "StageConfigWriter.hpp"
#include "core/Types.hpp"

namespace ZelkFuzz
{

// The folder and id of the one scene ("Zone" / "Act1"), and the files of its folder.
#define FUZZ_SCENE_FOLDER "Fuzz"
#define FUZZ_SCENE_FILE   "Data/Stages/Fuzz/Scene1.bin"
#define FUZZ_STAGE_CONFIG "Data/Stages/Fuzz/StageConfig.bin"

// The sample game's files, from the writers: a scene with a layer of each type and entities of each
// class, and the stage configuration that names the classes, its palette rows and a sound effect.
//
// The game's classes are "Player" (a global class), "Ring" and "Spinner", with static records of 16,
// 64 and 8 bytes. Ring's entities move over the scene's layers with tile collision on every update;
// Spinner declares one scene attribute of each type code, a bogus code, and offsets at and past the
// ends of the entity, and reads its text attributes when created.
SceneDescription SampleScene();
StageConfigDescription SampleStageConfig();

// Registers the classes, sizes screen 0, makes every draw group visible, loads the collision tables
// every input uses, and writes the sample scene, its stage configuration and its sound effect (a
// target overwrites the file it fuzzes with each input). The folder has no tile configuration and no
// tileset: their own targets read those, and rebuilding their full tables for every input would slow
// the scene targets down several times. Once per process.
void SetUpSceneGame();

// Pools, static records, sound effects, sheets and animations, entities, layers and the scene list
// as a fresh start sets them; the current folder is forgotten, so the next folder load is a full one.
void ResetSceneGame();

// ResetSceneGame, then the state a game configuration is read in at start-up: no scene list yet, no
// scene named on the command line, no names, the two built-in global classes.
void ResetToStartUp();

// What the engine does with the selected scene: the folder, the scene file, then the first frame
// (objects created, one update, and with `draw` the layers and entities drawn). Drawing is most of
// the time a scene takes, so the targets whose input does not shape the layers leave it out.
void LoadAndRunScene(bool32 draw);
// The loaded scene drawn again with screen 0 at this pixel position.
void DrawSceneFrom(Vector2 screenPosition);

} // namespace ZelkFuzz
