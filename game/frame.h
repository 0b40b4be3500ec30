// Start-up, the frame loop and the end of the program. main() calls
// RunGame; tests call StartGame, then RunFrame frame by frame, then EndGame.
#pragma once

// Settings, platform initialisation, assets, first scene. 0 on success; -1
// when the platform could not be initialised (nothing else was done then).
int StartGame();
// One frame: clear, background colour, scene routine, flip, messages.
// False once the window was closed or Escape is held.
bool RunFrame();
// Shuts the platform down, releasing every image and sound.
void EndGame();
// The whole program: 0 after a normal end, -1 when the platform failed.
int RunGame();

// Loads every image and the music into the game state. Results are not
// checked: a handle that failed to load simply draws or plays nothing.
void LoadAssets();
// Advances the cycling background colour by one frame.
void UpdateBackgroundColour();
