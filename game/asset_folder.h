// Where the game finds sozai/. The game reads only relative "sozai/..."
// paths, so choosing the asset folder means choosing the working folder.
#pragma once

#include <string>

// The data folder installed beside an executable at exePath:
// "<dir of exePath>/../share/palvo-puzzle". Empty when exePath has no folder.
std::string InstalledDataFolder(const std::string& exePath);

// Called by StartGame before the assets load. A sozai/ folder in the working
// folder wins; only when there is none and the installed data folder has one
// does it change the working folder to the installed data folder. Never
// fails: when neither exists the game runs on without assets, as designed.
void UseInstalledAssetsIfNeeded();
