// The one program-wide record of the game and the scene numbers. Every
// routine of game/ and scenes/ works on `game`; nothing else holds state.
#pragma once

#include <cstdint>

#include "game/boards.h"
#include "platform/platform.h"

enum Scene : int32_t {
    SceneTitle = 1,
    SceneSelect = 2,
    ScenePlay = 3,
    SceneGameOver = 4,
    SceneGameClear = 5,
};

constexpr int32_t PictureCount = 6;

struct GameState {
    int32_t scene;             // a Scene; any other value runs no routine
    int32_t selectedPicture;   // 0-5
    Board boards[PictureCount];
    int32_t startTime;         // millisecond count when the puzzle started
    int32_t clickLatch;        // 1 while a counted press is still held
    int32_t keyLatch;          // the same for Enter and Space
    int32_t arrowLatches[4];   // and for each arrow, in the order of Arrows
    int32_t focusPicture;      // 0-5: the selection's focus frame, for the keys
    int32_t focusShown;        // 1 from a key on, until the mouse moves
    int32_t mouseX, mouseY;    // cursor last read by a scene
    int32_t bgRed, bgGreen, bgBlue;
    int32_t bgRedFalling, bgGreenFalling, bgBlueFalling;

    plat::Handle tileImages[PictureCount][CellCount];
    plat::Handle pictureImages[PictureCount];
    plat::Handle titleImage;
    plat::Handle startButtonImage;
    plat::Handle sidePanelImage;
    plat::Handle hintButtonImage;
    plat::Handle portraitFrameImage;
    plat::Handle landscapeFrameImage;
    plat::Handle gameOverImage;
    plat::Handle gameClearImage;
    plat::Handle bgmSound;
};

// Zero-filled before main runs; lives for the whole program.
extern GameState game;
