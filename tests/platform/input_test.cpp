// Mouse, keys and the message pump, fed with real SDL events.
#include <algorithm>
#include <iterator>
#include <string>

#include "tests/platform/support.h"

using namespace palvo_test;

namespace {

class InputTest : public PlatformTest {
protected:
    static void PushKey(SDL_Keycode key, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushButton(Uint8 button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushWindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

TEST_F(InputTest, KeyTappedBetweenTwoPumpsIsSeenForOneFrame) {
    struct Case { SDL_Keycode sym; plat::Key key; };
    const Case cases[] = {{SDLK_ESCAPE, plat::Key::Escape}, {SDLK_F1, plat::Key::F1},
                          {SDLK_F5, plat::Key::F5},         {SDLK_F6, plat::Key::F6},
                          {SDLK_RETURN, plat::Key::Enter},  {SDLK_KP_ENTER, plat::Key::Enter},
                          {SDLK_SPACE, plat::Key::Space},   {SDLK_h, plat::Key::H},
                          {SDLK_LEFT, plat::Key::Left},     {SDLK_RIGHT, plat::Key::Right},
                          {SDLK_UP, plat::Key::Up},         {SDLK_DOWN, plat::Key::Down}};
    for (const Case& c : cases) {
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_EQ(plat::IsKeyDown(c.key), 0);
        PushKey(c.sym, true);
        PushKey(c.sym, false);
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_NE(plat::IsKeyDown(c.key), 0) << SDL_GetKeyName(c.sym);
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_EQ(plat::IsKeyDown(c.key), 0) << SDL_GetKeyName(c.sym);
    }
}

TEST_F(InputTest, HeldKeysStayHeldUntilReleased) {
    PushKey(SDLK_F5, true);
    PushKey(SDLK_a, true);  // keys the game does not read change nothing
    PushKey(SDLK_m, true);  // nor does M, the platform's own
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_NE(plat::IsKeyDown(plat::Key::F5), 0);
        EXPECT_EQ(plat::IsKeyDown(plat::Key::F6), 0);
    }
    // Both Enters held, one let go: Enter is still held.
    PushKey(SDLK_RETURN, true);
    PushKey(SDLK_KP_ENTER, true);
    PushKey(SDLK_RETURN, false);
    PushKey(SDLK_F5, false);
    ASSERT_EQ(plat::PumpMessages(), 0);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::IsKeyDown(plat::Key::F5), 0);
    EXPECT_NE(plat::IsKeyDown(plat::Key::Enter), 0);
}

TEST_F(InputTest, ClickBetweenTwoPumpsIsSeenForOneFrame) {
    PushButton(SDL_BUTTON_LEFT, true, 320, 370);
    PushButton(SDL_BUTTON_LEFT, false, 320, 370);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons() & 1, 1);
    int x = 0, y = 0;
    plat::GetCursorPosition(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 370);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons() & 1, 0);

    // Held over several pumps; the right button is not the left one.
    PushButton(SDL_BUTTON_RIGHT, true, 1, 1);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons() & 1, 0);
    PushButton(SDL_BUTTON_LEFT, true, 10, 10);
    ASSERT_EQ(plat::PumpMessages(), 0);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons() & 1, 1);
    PushButton(SDL_BUTTON_LEFT, false, 10, 10);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::GetMouseButtons() & 1, 0);
}

TEST_F(InputTest, CursorFollowsMotionUnclamped) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = -12;
    e.motion.y = 640;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_EQ(plat::PumpMessages(), 0);
    int x = 0, y = 0;
    plat::GetCursorPosition(&x, &y);
    EXPECT_EQ(x, -12);
    EXPECT_EQ(y, 640);
}

TEST_F(InputTest, PumpReportsEveryKindOfQuit) {
    struct Case { const char* what; void (*send)(); };
    const Case cases[] = {
        {"quit event", [] { SDL_Event e{}; e.type = SDL_QUIT; SDL_PushEvent(&e); }},
        {"close button", [] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
        {"the test's hand", [] { hand::RequestQuit(); }},
    };
    for (const Case& c : cases) {
        plat::Shutdown();
        ASSERT_EQ(plat::Init(), 0);
        ASSERT_EQ(plat::PumpMessages(), 0) << c.what;
        c.send();
        EXPECT_EQ(plat::PumpMessages(), -1) << c.what;
        EXPECT_EQ(plat::PumpMessages(), -1) << c.what << ": the window stays closed";
    }
}

// The window away and back between two pumps: the game stands still only
// while it is away, so this pump returns at once.
TEST_F(InputTest, AWindowAwayAndBackDoesNotHoldThePump) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(plat::PumpMessages(), 0);
}

// A button held as the window goes away may be let go where the game never
// hears of it: back, it reads as up (no window system here says it is
// still held). A press while away counts as ever.
TEST_F(InputTest, AButtonHeldAsTheWindowGoesAwayIsLetGo) {
    struct Case { const char* what; Uint8 away, back; };
    const Case cases[] = {
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {"hidden", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
    };
    // Back while the pump waits for it, as a window away is waited out.
    static Uint8 back;
    auto comeBackLater = [](Uint32, void*) -> Uint32 {
        PushWindowEvent(back);
        return 0;
    };
    for (const Case& c : cases) {
        back = c.back;
        for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) {
            const int bit = button == SDL_BUTTON_LEFT ? 1 : 2;
            for (bool waited : {false, true}) {
                const std::string what = std::string(c.what) + (waited ? ", waited out" : ", back at once");
                PushButton(button, true, 650, 520);
                ASSERT_EQ(plat::PumpMessages(), 0);
                ASSERT_EQ(plat::GetMouseButtons(), bit) << what;
                PushWindowEvent(c.away);
                if (waited) ASSERT_NE(SDL_AddTimer(20, comeBackLater, nullptr), 0) << SDL_GetError();
                else PushWindowEvent(c.back);
                ASSERT_EQ(plat::PumpMessages(), 0);
                EXPECT_EQ(plat::GetMouseButtons(), 0) << what;
                ASSERT_EQ(plat::PumpMessages(), 0);
                EXPECT_EQ(plat::GetMouseButtons(), 0) << what << ", a frame later";
            }
            // The click that brings the window back holds and lets go as usual.
            PushWindowEvent(c.away);
            PushButton(button, true, 650, 520);
            PushWindowEvent(c.back);
            ASSERT_EQ(plat::PumpMessages(), 0);
            ASSERT_EQ(plat::PumpMessages(), 0);
            EXPECT_EQ(plat::GetMouseButtons(), bit) << c.what << ": the click that brought it back";
            PushButton(button, false, 650, 520);
            ASSERT_EQ(plat::PumpMessages(), 0);
            EXPECT_EQ(plat::GetMouseButtons(), 0) << c.what << ": that click let go";
        }
    }
}

// A game controller, attached as SDL's virtual joystick, reads as the keys:
// its buttons, and its left stick as the arrows.
TEST_F(InputTest, AGameControllerReadsAsKeys) {
    constexpr plat::Key keys[] = {plat::Key::Escape, plat::Key::F1, plat::Key::F5,   plat::Key::F6,
                                  plat::Key::Enter,  plat::Key::Space, plat::Key::Left, plat::Key::Right,
                                  plat::Key::Up,     plat::Key::Down, plat::Key::H};
    // The keys read as down, as a bit set over keys[].
    auto down = [&] {
        int bits = 0;
        for (size_t k = 0; k < std::size(keys); ++k) bits |= plat::IsKeyDown(keys[k]) ? 1 << k : 0;
        return bits;
    };
    auto bit = [&](plat::Key key) { return 1 << (std::find(std::begin(keys), std::end(keys), key) - keys); };

    ASSERT_EQ(plat::PumpMessages(), 0);   // the first pump starts the controllers
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);   // the test's hold on it, to move it
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_EQ(plat::PumpMessages(), 0);   // plugged in: the platform opens it
    EXPECT_EQ(down(), 0);

    struct Button { SDL_GameControllerButton button; int keys; };
    const Button buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, bit(plat::Key::Enter)},     {SDL_CONTROLLER_BUTTON_START, bit(plat::Key::Enter)},
        {SDL_CONTROLLER_BUTTON_Y, bit(plat::Key::H)},         {SDL_CONTROLLER_BUTTON_BACK, bit(plat::Key::F1)},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, bit(plat::Key::Left)}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, bit(plat::Key::Right)},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, bit(plat::Key::Up)},  {SDL_CONTROLLER_BUTTON_DPAD_DOWN, bit(plat::Key::Down)},
        {SDL_CONTROLLER_BUTTON_B, 0},                          {SDL_CONTROLLER_BUTTON_X, 0},
    };
    for (const Button& b : buttons) {
        const char* name = SDL_GameControllerGetStringForButton(b.button);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, b.button, SDL_PRESSED), 0);
        ASSERT_EQ(plat::PumpMessages(), 0);
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_EQ(down(), b.keys) << name << " held";
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, b.button, SDL_RELEASED), 0);
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_EQ(down(), 0) << name << " let go";
    }

    // The stick, moved from one place to the next between pumps: one arrow
    // at a time, taken past half way towards where it leans most, and kept
    // until it is back inside the dead zone or no longer pushed that way.
    struct Place { Sint16 x, y; int keys; };
    const Place stick[] = {
        {20000, 0, bit(plat::Key::Right)},    {12000, 3000, bit(plat::Key::Right)},
        {4000, 0, 0},                         {12000, 0, 0},
        {0, -32768, bit(plat::Key::Up)},      {-25000, -30000, bit(plat::Key::Up)},
        {-30000, -5000, bit(plat::Key::Left)}, {-30000, 0, bit(plat::Key::Left)},
        {0, 0, 0},                            {-20000, 21000, bit(plat::Key::Down)},
        {0, 32767, bit(plat::Key::Down)},
    };
    for (const Place& p : stick) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, p.x), 0);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, p.y), 0);
        ASSERT_EQ(plat::PumpMessages(), 0);
        EXPECT_EQ(down(), p.keys) << "stick at " << p.x << ", " << p.y;
    }

    // Unplugged while held: what it held is let go.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
    ASSERT_EQ(plat::PumpMessages(), 0);
    ASSERT_EQ(down(), bit(plat::Key::Enter) | bit(plat::Key::Down));
    SDL_JoystickClose(pad);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(down(), 0);
}

// The test's hand sends the same events a real one would.
TEST_F(InputTest, TheHandsInputArrivesThroughThePump) {
    hand::MoveCursor(-3, 900);
    hand::SetButtons(1);
    hand::SetKey(plat::Key::Enter, true);
    EXPECT_EQ(plat::GetMouseButtons(), 0) << "nothing before the pump";
    ASSERT_EQ(plat::PumpMessages(), 0);
    int x = 0, y = 0;
    plat::GetCursorPosition(&x, &y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 900);
    EXPECT_EQ(plat::GetMouseButtons(), 1);
    EXPECT_NE(plat::IsKeyDown(plat::Key::Enter), 0);
    EXPECT_EQ(plat::IsKeyDown(plat::Key::Escape), 0);
    hand::SetKey(plat::Key::Enter, false);
    hand::SetButtons(0);
    ASSERT_EQ(plat::PumpMessages(), 0);
    EXPECT_EQ(plat::IsKeyDown(plat::Key::Enter), 0);
    EXPECT_EQ(plat::GetMouseButtons(), 0);
}

}  // namespace
