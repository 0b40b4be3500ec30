// PALVO puzzle: a 4 x 4 sliding picture puzzle. The command line is ignored.
#include "game/frame.h"

int main()
{
    return RunGame();
}
