#pragma once
// The story start and the global functions the story scripts call.

#include "engine/script/LuaVar.h"

// Prepares the Lua state (the classes "Goal" and "Layout", the story
// functions), runs the common scripts, creates the level of the story, runs
// the story's scripts and folders, constructs every layout and runs the goal
// scripts. Nothing aborts it: a script that is missing or fails is skipped.
void StartStory(int story);

// Sets the global story functions in the application's Lua state.
void RegisterStoryFunctions();

// The one empty table the lookups give for a missing name; a new one at
// every story start.
Ov2::LuaVar GetStoryEmptyResult();
